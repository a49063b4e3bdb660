#pragma once
// DOS names for host files. A name that is already a DOS 8.3 name keeps it,
// in upper case; any other gets a short alias as DOS showed long names
// (SUNSET~1.PCX). The same folder always gives the same names.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dos {

// The name without trailing blanks and dots, which DOS never kept: what its
// alias and its kind are both made from.
std::string CleanedName(std::string_view name);

// The extensions (upper case) by which a name says what its file is: a
// picture, a page or a module. A file is taken for one of these by its own
// extension only, and an alias never makes one up: where cutting or cleaning
// a name's extension would give one of them (`sunset.pcxx`, `beach.pcx;`),
// the alias has no extension.
bool IsKindExtension(std::string_view upper_extension);

// 1 to 8 characters, optionally a dot and 1 to 3 more, all of them ones DOS
// allows in a name; case ignored.
bool IsShortName(std::string_view name);

// An 8.3 name in upper case made of `name`'s DOS characters that none of
// `taken` holds (compared without regard to case): the part before the last
// dot and up to 3 characters after it, with ~1, ~2 ... when the part is too
// long or the name taken.
std::string ShortName(std::string_view name, const std::vector<std::string>& taken);

// The DOS name of each of a folder's host names (host name -> DOS name).
// Names that are 8.3 already claim their upper-case form first; the others
// then get aliases in name order, so that adding nothing to a folder changes
// nothing.
std::map<std::string, std::string> MakeDosNames(const std::vector<std::string>& host_names);

// The same for the files of a tree shown as one folder (path with '/' -> DOS
// name), each named by its own name: those at the top first, as
// MakeDosNames names them, then the deeper ones in path order; none of these
// takes a name of `top_only`.
std::map<std::string, std::string> MakeFlatDosNames(const std::vector<std::string>& paths,
                                                    const std::vector<std::string>& top_only);

// Name order: ASCII case ignored, then the bytes.
bool NameBefore(const std::string& a, const std::string& b);

std::string UpperAscii(std::string_view text);

}  // namespace pc::dos
