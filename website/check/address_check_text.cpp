// SPDX-License-Identifier: GPL-3.0-or-later
// The check's findings in words, apart from the requests made with libcurl, so that a window can
// show them without linking it.
#include <string>

#include "website/check/address_check.h"

namespace vellumark::website {

// Turns the outcome of an address check into lines to show. Describe starts with the failing
// address and picks its wording by the problem, drawing on the status, the lengths or the detail
// as the case needs. SummaryText needs just the two counts of a report and looks at no single
// failure.
std::string Describe(const AddressFailure& failure) {
    std::string text = failure.url + ": ";
    switch (failure.problem) {
        case AddressProblem::kWrongStatus:
            return text + "status " + std::to_string(failure.status);
        case AddressProblem::kWrongLength:
            // A negative length stands for an answer that gave none, so it is worded apart instead
            // of printed as a number such as -1.
            if (failure.length < 0)
                return text + "no length given, " + std::to_string(failure.expected_length) +
                       " bytes expected";
            return text + "length " + std::to_string(failure.length) + " instead of " +
                   std::to_string(failure.expected_length);
        case AddressProblem::kRedirect:
            return text + "status " + std::to_string(failure.status) + ", redirects to " +
                   (failure.detail.empty() ? std::string("nowhere named") : failure.detail);
        case AddressProblem::kTimedOut:
            return text + "no answer in time (" + failure.detail + ")";
        case AddressProblem::kUntrusted:
            return text + "certificate not trusted (" + failure.detail + ")";
        case AddressProblem::kNoAnswer:
            return text + "no answer (" + failure.detail + ")";
    }
    // A problem with no case above ends here, with its detail alone after the address.
    return text + failure.detail;
}

std::string SummaryText(const CheckReport& report) {
    return std::to_string(report.answering) + " of " + std::to_string(report.total) +
           " addresses answer";
}

}  // namespace vellumark::website
