// SPDX-License-Identifier: GPL-3.0-or-later
// vellumark-thumbnails: makes the thumbnails of a folder of pictures, for the gallery snippet.

#include <unistd.h>

#include <iostream>

#include "cli/run_catching_failures.h"
#include "cli/thumbnail_command_line.h"
#include "thumbnails/thumbnail_maker_loader.h"

int main(int argc, char** argv) {
    vellumark::KeepLibvipsModulesOut();
    return vellumark::RunCatchingFailures("vellumark-thumbnails", std::cerr, [&] {
        return vellumark::RunThumbnailsProgram(argc, argv, std::cout, std::cerr, isatty(2) == 1);
    });
}
