// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// XML character data as the metadata readers find it in an XMP packet.

#include <string>
#include <string_view>

namespace vellumark {

// `text` with its references (&lt; &gt; &amp; &quot; &apos;, &#N; and &#xN;) replaced by the
// characters they stand for, in UTF-8. A reference to no character (NUL, a surrogate half, past
// U+10FFFF) becomes U+FFFD, so that the result holds no invalid UTF-8 that was not already in
// `text`; an unknown or unterminated reference stays as written. Linear in the size of `text`.
std::string DecodeXmlText(std::string_view text);

}  // namespace vellumark
