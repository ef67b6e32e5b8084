#include "LiteralInsert.h"

#include "embedded/OraError.h"
#include "embedded/sql/Lexer.h"

#include <cmath>

namespace nevdb {

namespace {

// ":1, :2, ... :count". A script's inserts mostly have one count after another: the last
// list is kept.
const QString &placeholders(int count) {
    thread_local QString marks;
    thread_local int made = 0;
    if (made != count) {
        marks.clear();
        for (int n = 1; n <= count; ++n) {
            if (n > 1)
                marks += QLatin1String(", ");
            marks += QLatin1Char(':');
            marks += QString::number(n);
        }
        made = count;
    }
    return marks;
}

} // namespace

std::optional<LiteralInsert> parameterizeInsert(const QString &text) {
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    if (!QStringView(text).mid(start).startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive))
        return std::nullopt;
    std::vector<Token> tokens;
    try {
        tokens = tokenize(text, false); // the few words asked about are read where they stand
    } catch (const OraError &) {
        return std::nullopt; // the parser reports it
    }
    // An unquoted word, compared as the parser upper-cases it.
    auto isWord = [&](const Token &t, QLatin1String word) {
        return t.is(TokenKind::Identifier) && t.length == word.size() &&
               QStringView(text).mid(t.offset, t.length).compare(word, Qt::CaseInsensitive) == 0;
    };
    if (tokens.size() < 6 || !isWord(tokens[1], QLatin1String("INTO")))
        return std::nullopt;
    size_t values = 0;
    int depth = 0;
    for (size_t i = 2; i < tokens.size() && !values; ++i) {
        if (tokens[i].is(TokenKind::Bind))
            return std::nullopt;
        if (tokens[i].isSymbol("("))
            ++depth;
        else if (tokens[i].isSymbol(")"))
            --depth;
        else if (depth == 0 && isWord(tokens[i], QLatin1String("VALUES")))
            values = i;
    }
    if (!values || values + 2 >= tokens.size() || !tokens[values + 1].isSymbol("("))
        return std::nullopt;
    LiteralInsert out;
    out.values.reserve(qsizetype(tokens.size() - values) / 2);
    size_t i = values + 2;
    for (;;) {
        bool negative = false;
        if (tokens[i].isSymbol("-")) {
            negative = true;
            ++i;
        }
        const Token &t = tokens[i];
        if (t.is(TokenKind::String) && !negative) {
            out.values.append(t.text.isEmpty() ? QVariant() : QVariant(t.text));
        } else if (isWord(t, QLatin1String("NULL")) && !negative) {
            out.values.append(QVariant());
        } else if (t.is(TokenKind::Number)) {
            // Only what a double holds exactly: longer numbers keep their literal.
            if (t.text.contains(QLatin1Char('e'), Qt::CaseInsensitive) ||
                t.text.size() - t.text.count(QLatin1Char('.')) > 15)
                return std::nullopt;
            bool ok = false;
            const qlonglong whole = t.text.toLongLong(&ok);
            if (ok) {
                out.values.append(negative ? -whole : whole);
            } else {
                const double n = t.text.toDouble(&ok); // the C locale's "1.5", ".5"
                if (!ok)
                    return std::nullopt;
                const double v = negative ? -n : n;
                out.values.append(v == std::floor(v) ? QVariant(qlonglong(v)) : QVariant(v));
            }
        } else {
            return std::nullopt;
        }
        ++i;
        if (i >= tokens.size())
            return std::nullopt;
        if (tokens[i].isSymbol(")")) {
            ++i;
            break;
        }
        if (!tokens[i].isSymbol(","))
            return std::nullopt;
        ++i;
        if (i >= tokens.size())
            return std::nullopt;
    }
    if (i < tokens.size() && tokens[i].isSymbol(";"))
        ++i;
    if (i < tokens.size() && !tokens[i].is(TokenKind::End))
        return std::nullopt;
    const QString &marks = placeholders(int(out.values.size()));
    out.text.reserve(tokens[values].offset + marks.size() + 9);
    out.text.append(QStringView(text).left(tokens[values].offset))
        .append(QLatin1String("VALUES ("))
        .append(marks)
        .append(QLatin1Char(')'));
    return out;
}

} // namespace nevdb
