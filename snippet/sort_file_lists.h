#pragma once

#include "core/file_list.h"
#include "snippet/snippet_options.h"

namespace vellumark {

// Sorts each list by itself, ascending or descending, comparing whole paths byte by byte as
// unsigned values (no case folding, no locale, digits not read as numbers; a path that is the
// start of another comes first). Leaves both lists as they are when their lengths differ.
void SortFileLists(FileList& thumbnails, FileList& pictures, bool ascending);

// Runs the orderings the options ask for: ascending when SortAscending is on, then descending
// when SortDescending is on (both on leaves the lists descending).
void ApplySortOptions(FileList& thumbnails, FileList& pictures, const SnippetOptions& options);

}  // namespace vellumark
