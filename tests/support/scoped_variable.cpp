// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/scoped_variable.h"

#include <cstdlib>

namespace vellumark::testing_support {

// Only the pointer `name` is kept, so its text must outlive this object.
ScopedVariable::ScopedVariable(const char* name, const std::optional<std::string>& value)
    : name_(name) {
    // Copied first, since setenv or unsetenv may invalidate getenv's pointer.
    if (const char* old = std::getenv(name); old != nullptr) old_ = old;
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedVariable::~ScopedVariable() {
    // A variable that was set but empty comes back empty, not removed.
    if (old_) {
        ::setenv(name_, old_->c_str(), 1);
    } else {
        ::unsetenv(name_);
    }
}

}  // namespace vellumark::testing_support
