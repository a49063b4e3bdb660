/*
 * Turns a scan of files into the bytes of the viewer's catalogue and playlist. MakeCollection
 * first records which files must be converted or made into pages, keyed by DOS name. It then drops
 * programs unless asked for them, and UseDosNames renames every found file to its DOS name.
 * MakePlan then sorts each file into the catalogue, the playlist or the skipped list.
 * CatalogueLines and PlaylistLines render that plan, and FileBytes ends each line with CR LF. The
 * maps are built before the renaming, so their values stay host names.
 */
#include "collect/collect_lib.h"

#include <algorithm>

#include "pc/cp437.h"
#include "pc/escape_controls.h"
#include "collect/scan.h"

namespace collect {
namespace {

namespace fs = std::filesystem;

// Any kind but a picture or an ANSI page, programs included, gets the letter 'E'.
char TypeLetter(Kind kind) {
  switch (kind) {
    case Kind::kPicture: return 'P';
    case Kind::kAnsiPage: return 'A';
    default: return 'E';
  }
}

}  // namespace

// Pictures have no text of their own: an alias shows its long name. A
// program's stays "Program", so that no name can describe it as something else.
void UseDosNames(ScanResult& scan, const std::map<std::string, std::string>& dos_names) {
  for (Found& found : scan.found) {
    auto dos = dos_names.find(found.name);
    if (dos == dos_names.end()) continue;  // new since the names were given: keeps its own
    // Aliased means the DOS name differs from the host name by more than case.
    bool aliased = UpperAscii(found.name) != dos->second;
    if (aliased && found.kind == Kind::kPicture) {
      // Only a picture's description is replaced; any other kind keeps the text the scan gave it.
      found.description = CatalogueText(found.name);
    }
    found.name = dos->second;
    // The DOS name is one the viewer opens, so the host name's problem no longer applies and
    // MakePlan will not skip the file for it.
    found.name_problem.reset();
  }
  // In the order of the names the list shows.
  std::sort(scan.found.begin(), scan.found.end(),
            [](const Found& a, const Found& b) { return NameBefore(a.name, b.name); });
}

std::string Shown(std::string_view name) { return "\"" + pc::EscapeControls(name) + "\""; }

// For example, i = 0 gives '1', i = 8 gives '9' and i = 9 gives '0'.
char PlaylistKey(size_t i) { return i == 9 ? '0' : static_cast<char>('1' + i); }

void LeaveOutPrograms(ScanResult& scan) {
  // Each program removed from found is recorded in skipped with a hint, so the report still names
  // it.
  std::erase_if(scan.found, [&scan](const Found& found) {
    if (found.kind != Kind::kProgram) return false;
    scan.skipped.push_back({found.name, SkipReason::kProgram, "a program; --programs lists it"});
    return true;
  });
}

// Kept files are moved out of scan.found, which is left holding moved-from elements.
Plan MakePlan(ScanResult& scan, bool renaming) {
  Plan plan;
  for (Found& found : scan.found) {
    if (found.name_problem) {
      // With renaming, a name problem gets no --rename hint.
      std::string hint = renaming ? "" : "; --rename offers a short name";
      plan.skipped.push_back({found.name, SkipReason::kName, *found.name_problem + hint});
    } else if (found.kind == Kind::kModule && plan.modules.size() == kPlaylistLines) {
      plan.skipped.push_back({found.name, SkipReason::kOverPlaylist, "the playlist holds ten modules (keys 1-9, 0)"});
    } else if (found.kind != Kind::kModule && plan.entries.size() == kCatalogueCapacity) {
      plan.skipped.push_back({found.name, SkipReason::kOverCatalogue, "the catalogue holds 200 entries"});
    } else {
      (found.kind == Kind::kModule ? plan.modules : plan.entries).push_back(std::move(found));
    }
  }
  // The scan's own skips join the plan's, and the whole list is then sorted by name.
  plan.skipped.insert(plan.skipped.end(), scan.skipped.begin(), scan.skipped.end());
  std::sort(plan.skipped.begin(), plan.skipped.end(),
            [](const Skipped& a, const Skipped& b) { return NameBefore(a.name, b.name); });
  return plan;
}

std::vector<std::string> CatalogueLines(const Plan& plan) {
  std::vector<std::string> lines;
  for (const Found& e : plan.entries) lines.push_back(CatalogueRecord(e.name, e.description, TypeLetter(e.kind)));
  return lines;
}

std::vector<std::string> PlaylistLines(const Plan& plan) {
  std::vector<std::string> lines;
  for (const Found& m : plan.modules) lines.push_back(m.name);
  return lines;
}

std::string FileBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Only non-module files that are neither to be converted nor held back by a name problem are sure
// of a line. For example, 195 such files leave room for 5 conversions.
size_t CatalogueRoom(const ScanResult& scan) {
  size_t listed = 0;
  for (const Found& found : scan.found) {
    if (found.kind != Kind::kModule && !found.convert && !found.name_problem) ++listed;
  }
  return listed >= kCatalogueCapacity ? 0 : kCatalogueCapacity - listed;
}

std::string SkippedReport(const std::vector<Skipped>& skipped, std::string_view program) {
  std::string report;
  for (const Skipped& s : skipped) {
    // A picture left unconverted is reported as a warning and not as a plain skip.
    const char* prefix = s.reason == SkipReason::kNotConverted ? "warning: " : "";
    report += std::string(program) + ": " + prefix + "skipped " + Shown(s.name) + ": " + s.detail + "\n";
  }
  return report;
}

MadeCollection MakeCollection(const fs::path& folder, const std::map<std::string, std::string>& dos_names,
                              bool programs) {
  // The folder is scanned with default options.
  return MakeCollection(ScanFolder(folder, {}), dos_names, programs);
}

MadeCollection MakeCollection(ScanResult scan, const std::map<std::string, std::string>& dos_names, bool programs) {
  MadeCollection made;
  for (const Found& found : scan.found) {
    // Only files that must be converted or made into a page are recorded here.
    if (!found.convert && !found.text_page && !found.ice_colors) continue;
    auto dos = dos_names.find(found.name);
    // A name missing from the map uses its upper-cased host name as its DOS name.
    std::string dos_name = dos == dos_names.end() ? UpperAscii(found.name) : dos->second;
    // Conversion comes first: a file to be converted is never also recorded as a page.
    if (found.convert) {
      made.converted[dos_name] = found.name;
    } else {
      made.pages[dos_name] = MadePage{found.name, found.text_page, found.ice_colors};
    }
  }
  // Programs are dropped before the set is filled, so it stays empty unless `programs` is set.
  if (!programs) LeaveOutPrograms(scan);
  for (const Found& found : scan.found) {
    if (found.kind == Kind::kProgram) made.programs.insert(found.name);
  }
  UseDosNames(scan, dos_names);
  // Names are already DOS names at this point, so the --rename hint is turned off.
  Plan plan = MakePlan(scan, true);
  made.catalogue = FileBytes(CatalogueLines(plan));
  made.playlist = FileBytes(PlaylistLines(plan));
  for (size_t i = 0; i < plan.modules.size(); ++i) {
    // The song title is put between the quotes as the scan gives it.
    made.module_keys.push_back(std::string("key ") + PlaylistKey(i) + ": " + plan.modules[i].name + " \"" +
                               plan.modules[i].song_title + "\"");
  }
  for (const Found& entry : plan.entries) {
    if (!entry.note.empty()) made.notes.push_back(entry.name + ": " + entry.note);
  }
  made.entries = plan.entries.size();
  made.modules = plan.modules.size();
  made.skipped = std::move(plan.skipped);
  made.error = std::move(scan.error);
  return made;
}

}  // namespace collect
