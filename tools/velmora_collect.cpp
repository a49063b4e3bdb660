// velmora-collect [--force] [--dry-run] [--rename] [--convert] [--programs] [FOLDER], or --help, --version;
// velmora-collect --made-into DIR FOLDER|PACK (for velmora-web)
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "collect/archive.h"
#include "collect/collect_lib.h"
#include "collect/copies.h"
#include "tools/collect_command.h"
#include "host/core/collection_copy.h"
#include "host/pictures/graphicsmagick.h"
#include "pc/escape_controls.h"

namespace {

// Writes what `velmora FOLDER` shows into DIR and lists it on standard output.
int MadeInto(const std::vector<std::string>& args) {
  // args holds the flag itself, the folder to write into and the FOLDER or PACK, so exactly three
  // entries are needed.
  if (args.size() != 3) {
    std::cerr << "velmora-collect: --made-into takes a folder to write into and FOLDER\n" << collect::Usage();
    return collect::kExitBadArguments;
  }
  host::CopiedCollection copied;
  std::string error;
  std::error_code ec;
  // Any existing path that is not a directory is taken as a pack; with ec set, a missing path
  // counts as a folder, and CopyCollection reports the error.
  bool archive = !std::filesystem::is_directory(args[2], ec) && std::filesystem::exists(args[2], ec);
  collect::ArchiveRead read;
  if (archive) read = collect::ReadArchiveFile(args[2]);
  if (archive && !read.archive) {
    std::cerr << "velmora-collect: " << pc::EscapeControls(args[2] + ": " + read.error) << "\n";
    return collect::kExitBadArguments;
  }
  // A pack is copied under the per-file and total size limits of kLargestSiteFile and
  // kLargestSite; a folder is copied straight from disk.
  if (archive ? !host::CopyArchive(std::move(*read.archive), args[1], {collect::kLargestSiteFile, collect::kLargestSite},
                                   copied, error)
              : !host::CopyCollection(args[2], args[1], copied, error)) {
    std::cerr << "velmora-collect: " << pc::EscapeControls(error) << "\n";
    return collect::kExitRefused;
  }
  // On success the copied collection is listed as JSON on standard output.
  std::cout << host::CopiedJson(copied) << "\n";
  return collect::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  host::UseGraphicsMagick();
  std::vector<std::string> args(argv + 1, argv + argc);
  // --made-into is recognised only as the first argument and bypasses the usual option parsing.
  if (!args.empty() && args[0] == "--made-into") return MadeInto(args);
  collect::Options options;
  std::string error;
  if (!collect::ParseArguments(args, options, error)) {
    std::cerr << "velmora-collect: " << error << "\n" << collect::Usage();
    return collect::kExitBadArguments;
  }
  // Terminal records whether standard input and standard error are terminals.
  collect::Terminal terminal{std::cin, std::cout, std::cerr, ::isatty(0) == 1, ::isatty(2) == 1};
  return collect::RunCollect(options, terminal);
}
