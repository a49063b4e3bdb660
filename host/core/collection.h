#pragma once
// The collection the viewer starts on: the current directory as it stands,
// or a folder named on the command line, with a collection made in memory
// where the folder has no catalogue or playlist of its own.
#include <map>
#include <string>
#include <vector>

#include "collect/archive.h"
#include "collect/collect_lib.h"

namespace host {

// Makes `folder` the emulated DOS's current directory, its files known by
// their DOS names. Where it lacks the catalogue or the playlist, those made
// from its files (as velmora-collect would write them, long names under
// their aliases) are held in memory; nothing is written into the folder.
// False with `error` set when `folder` is no folder or cannot be listed.
// `report` receives what was made and what was left out, for --verbose.
// A made collection lists executable files only with `programs`; `made`,
// where given, receives what its catalogue left out and its programs (the
// lists themselves are the folder's memory files by then).
bool OpenFolder(const std::string& folder, std::string& error, std::string& report, bool programs = false,
                collect::MadeCollection* made = nullptr);

// The same for an archive read into memory (collect::ReadArchiveFile): the
// files of all its folders, in one current directory of memory files only, so
// that nothing on disk is opened and no program runs. The collection is
// always made without programs. Returns the DOS names of its files (path
// below the top -> DOS name).
std::map<std::string, std::string> OpenArchive(collect::Archive archive, std::string& report,
                                               collect::MadeCollection* made = nullptr);

// The title of the collection opened, from an archive's FILE_ID.DIZ (UTF-8),
// or "": for the window's title.
const std::string& CollectionTitle();

// After a run with no folder named: one line saying which of the catalogue
// and the playlist the current directory lacks and how to start instead, or
// "" when it has both.
std::string MissingCollectionHint(const std::string& demo_folder);

}  // namespace host
