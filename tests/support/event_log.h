// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace vellumark::update::testing_support {

// The order in which test doubles and report steps saw things happen ("connection closed",
// "destination closed", "report downloaded").
using EventLog = std::vector<std::string>;

}  // namespace vellumark::update::testing_support
