#include "pc/dos_names.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
#include <set>

namespace pc::dos {
namespace {

constexpr size_t kBaseLength = 8;
constexpr size_t kExtensionLength = 3;
constexpr int kMostAliases = 999999;  // ~999999 still leaves a character of the name

bool ShortNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

bool AllShortNameCharacters(std::string_view part) {
  return std::all_of(part.begin(), part.end(), ShortNameCharacter);
}

std::string ShortNamePart(std::string_view part, size_t limit) {
  std::string out;
  for (char c : UpperAscii(part)) {
    if (ShortNameCharacter(c) && out.size() < limit) out += c;
  }
  return out;
}

// The extension part of an alias: up to 3 of the name's own extension's DOS
// characters, unless that would claim a kind the name itself does not.
std::string AliasExtension(std::string_view extension) {
  std::string ext = ShortNamePart(extension, kExtensionLength);
  return IsKindExtension(ext) && ext != UpperAscii(extension) ? "" : ext;
}

// `taken` tells whether an upper-case 8.3 name is in use. `next_number`,
// when given, remembers the first ~N not yet tried for each start of a base
// and extension, so that a folder of many similar names is not searched from
// ~1 each time: the candidates with ~N use at most the base's first 6
// characters, and names only ever become taken.
std::string ShortNameWhere(std::string_view raw_name, const std::function<bool(const std::string&)>& taken,
                           std::map<std::string, int>* next_number = nullptr) {
  std::string cleaned = CleanedName(raw_name);
  std::string_view name = cleaned;
  size_t dot = name.rfind('.');
  bool has_ext = dot != std::string_view::npos && dot > 0;
  std::string base = ShortNamePart(has_ext ? name.substr(0, dot) : name, SIZE_MAX);
  std::string ext = has_ext ? AliasExtension(name.substr(dot + 1)) : "";
  if (base.empty()) base = "FILE";
  std::string tail = ext.empty() ? "" : "." + ext;
  if (base.size() <= kBaseLength && !taken(base + tail)) return base + tail;
  int unused = 1;
  int& k = next_number ? (*next_number)[base.substr(0, kBaseLength - 2) + tail] : unused;
  std::string candidate;
  for (k = std::max(k, 1); k <= kMostAliases; ++k) {
    std::string suffix = std::to_string(k);
    suffix.insert(suffix.begin(), '~');  // g++ 12 at -O3 wrongly warns about "~" + string
    candidate = base.substr(0, kBaseLength - suffix.size()) + suffix + tail;
    if (!taken(candidate)) break;
  }
  return candidate;
}

}  // namespace

bool IsKindExtension(std::string_view upper_extension) {
  static constexpr std::string_view kKinds[] = {"PCX", "GIF", "PNG", "JPG", "JPEG", "BMP", "ANS", "TXT", "ASC", "NFO",
                                                "DIZ", "MOD", "XB",  "BIN", "ADF", "IDF",  "PCB", "AVT", "TND"};
  return std::find(std::begin(kKinds), std::end(kKinds), upper_extension) != std::end(kKinds);
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string CleanedName(std::string_view name) {
  size_t end = name.find_last_not_of(". ");
  return std::string(name.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

bool NameBefore(const std::string& a, const std::string& b) {
  std::string ua = UpperAscii(a);
  std::string ub = UpperAscii(b);
  return ua != ub ? ua < ub : a < b;
}

bool IsShortName(std::string_view name) {
  std::string upper = UpperAscii(name);
  size_t dot = upper.find('.');
  std::string_view base = std::string_view(upper).substr(0, dot);
  if (base.empty() || base.size() > kBaseLength || !AllShortNameCharacters(base)) return false;
  if (dot == std::string::npos) return true;
  std::string_view ext = std::string_view(upper).substr(dot + 1);
  return !ext.empty() && ext.size() <= kExtensionLength && AllShortNameCharacters(ext);
}

std::string ShortName(std::string_view name, const std::vector<std::string>& taken) {
  return ShortNameWhere(name, [&](const std::string& candidate) {
    return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return UpperAscii(t) == candidate; });
  });
}

namespace {

// Names each of `paths` (sorted) by its last part, after the names already
// `taken`: 8.3 names claim their upper-case form first, then the others get
// aliases.
void NameByLastPart(const std::vector<std::string>& paths, std::set<std::string>& taken,
                    std::map<std::string, int>& next_number, std::map<std::string, std::string>& names) {
  auto last_part = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
  std::vector<std::string> long_names;
  for (const std::string& path : paths) {
    std::string name = last_part(path);
    if (IsShortName(name) && taken.insert(UpperAscii(name)).second) {
      names[path] = UpperAscii(name);
    } else {
      long_names.push_back(path);
    }
  }
  for (const std::string& path : long_names) {
    std::string alias =
        ShortNameWhere(last_part(path), [&](const std::string& c) { return taken.count(c) != 0; }, &next_number);
    taken.insert(alias);
    names[path] = alias;
  }
}

}  // namespace

std::map<std::string, std::string> MakeDosNames(const std::vector<std::string>& host_names) {
  return MakeFlatDosNames(host_names, {});
}

std::map<std::string, std::string> MakeFlatDosNames(const std::vector<std::string>& paths,
                                                    const std::vector<std::string>& top_only) {
  std::vector<std::string> top, deeper;
  for (const std::string& path : paths) (path.find('/') == std::string::npos ? top : deeper).push_back(path);
  std::sort(top.begin(), top.end(), NameBefore);
  std::sort(deeper.begin(), deeper.end(), NameBefore);
  std::map<std::string, std::string> names;
  std::set<std::string> taken;
  std::map<std::string, int> next_number;
  NameByLastPart(top, taken, next_number, names);
  for (const std::string& name : top_only) taken.insert(UpperAscii(name));
  NameByLastPart(deeper, taken, next_number, names);
  return names;
}

}  // namespace pc::dos
