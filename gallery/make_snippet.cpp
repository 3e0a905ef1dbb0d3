#include "gallery/make_snippet.h"

#include "gallery/find_files.h"
#include "snippet/generate_snippet.h"
#include "snippet/sort_file_lists.h"

namespace vellumark {

std::string_view ToText(SnippetProblem problem) {
    switch (problem) {
        case SnippetProblem::kThumbnailFolderMissing:
            return "thumbnail folder missing";
        case SnippetProblem::kPictureFolderMissing:
            return "picture folder missing";
        case SnippetProblem::kThumbnailFolderUnreadable:
            return "thumbnail folder unreadable";
        case SnippetProblem::kPictureFolderUnreadable:
            return "picture folder unreadable";
        case SnippetProblem::kFileCountsDiffer:
            return "file counts differ";
    }
    return "unknown snippet problem";
}

std::string_view UserSentence(SnippetProblem problem) {
    switch (problem) {
        case SnippetProblem::kThumbnailFolderMissing:
            return "Thumbnail directory doesn't exist.";
        case SnippetProblem::kPictureFolderMissing:
            return "Picture directory doesn't exist.";
        case SnippetProblem::kThumbnailFolderUnreadable:
            return "Thumbnail directory can't be read.";
        case SnippetProblem::kPictureFolderUnreadable:
            return "Picture directory can't be read.";
        case SnippetProblem::kFileCountsDiffer:
            return "Amount of files differ!\nInterrupted.";
    }
    return "Unexpected failure";
}

MadeSnippet MakeSnippet(FileList& thumbnails, FileList& pictures, const SnippetOptions& options) {
    if (thumbnails.size() != pictures.size()) return {{}, SnippetProblem::kFileCountsDiffer};
    ApplySortOptions(thumbnails, pictures, options);
    return {JoinSnippetLines(GenerateSnippet(thumbnails, pictures, options)), std::nullopt};
}

MadeSnippet MakeSnippetFromFolders(const std::string& thumbnails_folder,
                                   const std::string& pictures_folder,
                                   const SnippetOptions& options) {
    if (!IsExistingDirectory(thumbnails_folder)) {
        return {{}, SnippetProblem::kThumbnailFolderMissing};
    }
    if (!IsExistingDirectory(pictures_folder)) return {{}, SnippetProblem::kPictureFolderMissing};
    std::optional<FileList> thumbnails = ReadFolderFiles(thumbnails_folder);
    if (!thumbnails) return {{}, SnippetProblem::kThumbnailFolderUnreadable};
    std::optional<FileList> pictures = ReadFolderFiles(pictures_folder);
    if (!pictures) return {{}, SnippetProblem::kPictureFolderUnreadable};
    return MakeSnippet(*thumbnails, *pictures, options);
}

}  // namespace vellumark
