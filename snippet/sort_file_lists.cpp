#include "snippet/sort_file_lists.h"

#include <algorithm>
#include <functional>

namespace vellumark {
namespace {

// std::string compares through char_traits<char>, which orders bytes as unsigned values and
// puts a prefix before the longer text: exactly the entry order. Entries that compare equal
// are identical, so an unstable sort gives the same result as any other correct sort.
void SortEntries(FileList& list, bool ascending) {
    if (ascending) {
        std::sort(list.begin(), list.end(), std::less<>{});
    } else {
        std::sort(list.begin(), list.end(), std::greater<>{});
    }
}

}  // namespace

void SortFileLists(FileList& thumbnails, FileList& pictures, bool ascending) {
    if (thumbnails.size() != pictures.size()) return;
    SortEntries(pictures, ascending);
    SortEntries(thumbnails, ascending);
}

void ApplySortOptions(FileList& thumbnails, FileList& pictures, const SnippetOptions& options) {
    if (options.SortAscending) SortFileLists(thumbnails, pictures, true);
    if (options.SortDescending) SortFileLists(thumbnails, pictures, false);
}

}  // namespace vellumark
