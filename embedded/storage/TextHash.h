#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <string_view>

namespace nevdb {

// A statement's text hashed by the standard library, for the tables looked up at every
// statement. Qt's string hash leaves the vector registers in a state that makes the next SSE
// instruction wait about 130 ns on the processors we measure on (docs/EMBEDDED.md, Speed).
struct TextHash {
    size_t operator()(const QString &text) const noexcept {
        return std::hash<std::u16string_view>{}(std::u16string_view(
            reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size())));
    }
    size_t operator()(const QByteArray &text) const noexcept {
        return std::hash<std::string_view>{}(
            std::string_view(text.constData(), size_t(text.size())));
    }
};

} // namespace nevdb
