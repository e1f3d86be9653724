#include "ui/lists/content/content_header_text.h"

namespace {

constexpr size_t HOLDER_LIMIT = 64;

bool EndsHolder(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'/' || c == u',' || c == u'.' || (c >= u'0' && c <= u'9');
}

// A backslash pair is consumed whole, so in two backslashes followed by n the second backslash
// starts no escape. A lone backslash at the end is kept.
std::u16string Unescape(const std::u16string& header) {
    std::u16string out;
    out.reserve(header.size());
    for (size_t i = 0; i < header.size(); ++i) {
        const char16_t c = header[i];
        if (c == u'\\' && i + 1 < header.size()) {
            if (header[i + 1] == u'n') {
                out.push_back(u'\n');
            } else {
                out.push_back(c);
                out.push_back(header[i + 1]);
            }
            ++i;
        } else {
            out.push_back(c == 0xAC ? COPYRIGHT_SIGN : c);
        }
    }
    return out;
}

// Separators and digits behind the sign are skipped, which passes over a year: " 2024 Abc Maps"
// after the sign gives "Abc".
std::u16string FindHolder(const std::u16string& text) {
    const size_t sign = text.find(COPYRIGHT_SIGN);
    if (sign == std::u16string::npos) return std::u16string();
    size_t at = sign + 1;
    while (at < text.size() && EndsHolder(text[at])) ++at;
    std::u16string holder;
    while (at < text.size() && !EndsHolder(text[at]) && holder.size() < HOLDER_LIMIT) holder.push_back(text[at++]);
    return holder;
}

}  // namespace

CONTENT_HEADER_TEXT CONTENT_HEADER_TEXT::Parse(const std::u16string& header) {
    CONTENT_HEADER_TEXT parsed;
    const std::u16string all = Unescape(header);
    parsed.holder = FindHolder(all);
    size_t cut = all.find(u'\n');
    if (cut != std::u16string::npos) cut = all.find(u'\n', cut + 1);
    const std::u16string first = cut == std::u16string::npos ? all : all.substr(0, cut + 1);
    if (cut != std::u16string::npos) parsed.rest = all.substr(cut + 1);
    // The first ']' after the last place looked from; a '[' further on has
    // no other first ']' while that one lies ahead, and none at all once
    // the search found none, so the text is searched once overall.
    size_t nextClose = 0;
    // "[A]Road[B]" gives the text "Road" and the tag "B", as each closed bracket overwrites the
    // tag before it. A '[' without a ']' stays in the text.
    for (size_t at = 0; at < first.size(); ++at) {
        if (first[at] == u'[' && nextClose != std::u16string::npos && nextClose <= at) {
            nextClose = first.find(u']', at + 1);
        }
        const size_t close = first[at] == u'[' ? nextClose : std::u16string::npos;
        if (close == std::u16string::npos) {
            parsed.text.push_back(first[at]);
            continue;
        }
        parsed.tag = first.substr(at + 1, close - at - 1);
        at = close;
    }
    return parsed;
}
