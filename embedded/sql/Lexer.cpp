/*
 * Turns statement text into a flat vector of tokens, each with a kind, a text, a 1-based line and
 * column, an offset and a length, and always ends with one last token placed at the end of the
 * text that scans nothing. The Lexer walks the string once. Its scanners share pos_, line_ and
 * lineStart_, and they move them only through advance. run skips blanks and comments, and then
 * scan picks a reader from the current character: word, number, string, q-literal, quoted
 * identifier, bind or symbol. A character no reader accepts, or a literal left open, stops the
 * scan through raise with an error number.
 */
#include "Lexer.h"

#include "embedded/OraError.h"

#include <array>
#include <string_view>

namespace nevdb {

namespace {

// Only letters may start a word, while digits, '_', '$' and '#' may only follow. So "1abc" scans
// as the number "1" and then the word "ABC".
bool isIdentifierStart(QChar c) {
    return c.isLetter();
}
bool isIdentifierPart(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
           c == QLatin1Char('#');
}

// Words are upper-cased as they are read, most of them plain ASCII: those without going
// through Unicode's case tables.
QString upperCased(QStringView word) {
    // ASCII letters are shifted by the fixed distance between 'a' and 'A'. At the first character
    // at or above 0x80, the partly filled buffer is dropped and the whole word goes through
    // toUpper instead.
    QString out(word.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        if (c >= 0x80)
            return word.toString().toUpper();
        d[i] = QChar(c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c);
    }
    return out;
}

// scan tries these pairs before the single characters, so "<=" is one token and not "<" then "=".
// '!' and '^' are valid only as the first half of "!=" and "^=".
const char *const kTwoCharSymbols[] = {"||", "<>", "!=", "^=", "<=", ">=", ":=", "=>", "..", "**"};
const char kOneCharSymbols[] = "(),.;+-*/=<>@%:";

// Whether an ASCII character is a symbol of its own.
bool isOneCharSymbol(QChar c) {
    // The table is built once, on the first call. Code points of 128 and above fail the bounds
    // check, so they are never symbols.
    static const auto table = [] {
        std::array<bool, 128> all{};
        for (const char symbol : std::string_view(kOneCharSymbols))
            all[size_t(symbol)] = true;
        return all;
    }();
    return c.unicode() < table.size() && table[c.unicode()];
}

// A symbol's text without building a string for every one read: shared, copied without
// allocating.
QString symbolText(QStringView symbol) {
    // One-character symbols return a copy of a prebuilt, implicitly shared QString, so no
    // allocation happens. Two-character ones are found by a linear search of the ten-entry list.
    // Anything else gets a new string.
    if (symbol.size() == 1 && isOneCharSymbol(symbol[0])) {
        static const auto oneChar = [] {
            std::array<QString, 128> all;
            for (const char c : std::string_view(kOneCharSymbols))
                all[size_t(c)] = QString(QLatin1Char(c));
            return all;
        }();
        return oneChar[symbol[0].unicode()];
    }
    static const QStringList twoChars = [] {
        QStringList all;
        for (const char *sym : kTwoCharSymbols)
            all.append(QLatin1String(sym));
        return all;
    }();
    for (const QString &known : twoChars)
        if (known == symbol)
            return known;
    return symbol.toString();
}

class Lexer {
public:
    // s_ keeps a reference to text, so the text must outlive the Lexer. When wordTexts is false,
    // words get no text and only their offset and length locate them.
    Lexer(const QString &text, bool wordTexts) : s_(text), wordTexts_(wordTexts) {}

    std::vector<Token> run() {
        std::vector<Token> tokens;
        // The +2 leaves room for the final end token even when the text is empty or tiny.
        tokens.reserve(size_t(s_.size() / 4) + 2); // about a token for every few characters
        for (;;) {
            skipBlanksAndComments();
            Token t;
            t.line = line_;
            t.column = pos_ - lineStart_ + 1;
            t.offset = pos_;
            if (pos_ >= s_.size()) {
                tokens.push_back(t);
                return tokens;
            }
            scan(t);
            // length spans the raw source, quotes included. For example, 'it''s' has length 7,
            // while its text is "it's" with 4 characters.
            t.length = pos_ - t.offset;
            tokens.push_back(std::move(t));
        }
    }

private:
    // Past the end, at gives a null QChar, which is neither a letter, a digit nor a symbol. This
    // lets lookahead such as at(pos_ + 1) skip a bounds check.
    QChar at(int i) const { return i < s_.size() ? s_[i] : QChar(); }

    void advance() {
        if (s_[pos_] == QLatin1Char('\n')) {
            ++line_;
            lineStart_ = pos_ + 1;
        }
        ++pos_;
    }

    void skipBlanksAndComments() {
        while (pos_ < s_.size()) {
            const QChar c = s_[pos_];
            if (c.isSpace()) {
                advance();
            } else if (c == QLatin1Char('-') && at(pos_ + 1) == QLatin1Char('-')) {
                // A "--" comment stops before its newline and leaves it to the space branch, which
                // counts the line.
                while (pos_ < s_.size() && s_[pos_] != QLatin1Char('\n'))
                    advance();
            } else if (c == QLatin1Char('/') && at(pos_ + 1) == QLatin1Char('*')) {
                advance();
                advance();
                while (pos_ < s_.size() &&
                       !(s_[pos_] == QLatin1Char('*') && at(pos_ + 1) == QLatin1Char('/')))
                    advance();
                if (pos_ < s_.size()) {
                    advance();
                    advance();
                }
            } else {
                return;
            }
        }
    }

    void scan(Token &t) {
        const QChar c = s_[pos_];
        if (isIdentifierStart(c)) {
            // q'[...]' and n'...' literals start like identifiers.
            if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) &&
                at(pos_ + 1) == QLatin1Char('\''))
                return scanQuoteLiteral(t);
            if ((c == QLatin1Char('n') || c == QLatin1Char('N')) &&
                at(pos_ + 1) == QLatin1Char('\'')) {
                advance();
                return scanString(t);
            }
            const int start = pos_;
            while (pos_ < s_.size() && isIdentifierPart(s_[pos_]))
                advance();
            t.kind = TokenKind::Identifier;
            if (wordTexts_)
                t.text = upperCased(QStringView(s_).mid(start, pos_ - start));
            return;
        }
        // ".5" starts a number, but a '.' followed by anything other than a digit is left to the
        // symbol check.
        if (c.isDigit() || (c == QLatin1Char('.') && at(pos_ + 1).isDigit()))
            return scanNumber(t);
        if (c == QLatin1Char('\''))
            return scanString(t);
        if (c == QLatin1Char('"'))
            return scanQuotedIdentifier(t);
        // Bind names are upper-cased whatever wordTexts says, and digits count as name characters,
        // so ":1" is a bind. A ':' that no name follows falls through to ":=" or ":".
        if (c == QLatin1Char(':') && (isIdentifierPart(at(pos_ + 1)))) {
            advance();
            const int start = pos_;
            while (pos_ < s_.size() && isIdentifierPart(s_[pos_]))
                advance();
            t.kind = TokenKind::Bind;
            t.text = upperCased(QStringView(s_).mid(start, pos_ - start));
            return;
        }
        // A '?' bind keeps an empty text.
        if (c == QLatin1Char('?')) {
            advance();
            t.kind = TokenKind::Bind;
            return;
        }
        for (const char *sym : kTwoCharSymbols) {
            if (c == QLatin1Char(sym[0]) && at(pos_ + 1) == QLatin1Char(sym[1])) {
                advance();
                advance();
                t.kind = TokenKind::Symbol;
                t.text = symbolText(QStringView(s_).mid(pos_ - 2, 2));
                return;
            }
        }
        if (isOneCharSymbol(c)) {
            advance();
            t.kind = TokenKind::Symbol;
            t.text = symbolText(QStringView(s_).mid(pos_ - 1, 1));
            return;
        }
        raise(911);
    }

    // An exponent is taken only when a digit follows the 'e', with an optional sign between them,
    // so in "2e" the e is left for the next token.
    void scanNumber(Token &t) {
        const int start = pos_;
        while (at(pos_).isDigit())
            advance();
        // "1..5" is a range, not the number "1."
        if (at(pos_) == QLatin1Char('.') && at(pos_ + 1) != QLatin1Char('.')) {
            advance();
            while (at(pos_).isDigit())
                advance();
        }
        if ((at(pos_) == QLatin1Char('e') || at(pos_) == QLatin1Char('E')) &&
            (at(pos_ + 1).isDigit() ||
             ((at(pos_ + 1) == QLatin1Char('+') || at(pos_ + 1) == QLatin1Char('-')) &&
              at(pos_ + 2).isDigit()))) {
            advance();
            advance();
            while (at(pos_).isDigit())
                advance();
        }
        t.kind = TokenKind::Number;
        t.text = s_.mid(start, pos_ - start);
        // Oracle's binary-float suffixes (1.5f, 2d) are accepted and dropped.
        if (at(pos_) == QLatin1Char('f') || at(pos_) == QLatin1Char('F') ||
            at(pos_) == QLatin1Char('d') || at(pos_) == QLatin1Char('D'))
            if (!isIdentifierPart(at(pos_ + 1)))
                advance();
    }

    // For 'it''s', the first run ends after the first of the doubled quotes, so "it'" is appended.
    // The run "s" is then added at the closing quote, which gives "it's". Text with no doubled
    // quote is copied in a single mid call.
    void scanString(Token &t) {
        advance(); // opening quote
        // The text between doubled quotes is taken a run at a time.
        QString value;
        int runStart = pos_;
        for (;;) {
            if (pos_ >= s_.size())
                raise(1756);
            if (s_[pos_] == QLatin1Char('\'')) {
                if (at(pos_ + 1) == QLatin1Char('\'')) {
                    advance();
                    value += QStringView(s_).mid(runStart, pos_ - runStart); // with one quote
                    advance();
                    runStart = pos_;
                    continue;
                }
                break;
            }
            advance();
        }
        const QStringView run = QStringView(s_).mid(runStart, pos_ - runStart);
        t.text = value.isEmpty() ? run.toString() : value.append(run);
        t.kind = TokenKind::String;
        advance(); // closing quote
    }

    // q'X...X' with X any delimiter; [ ( { < close with ] ) } >.
    void scanQuoteLiteral(Token &t) {
        advance(); // q
        advance(); // '
        if (pos_ >= s_.size())
            raise(1756);
        // The delimiter may be any character, and the literal closes only where the close
        // character is followed directly by a quote. So q'[a]b]' gives "a]b".
        QChar open = s_[pos_];
        QChar close = open;
        if (open == QLatin1Char('['))
            close = QLatin1Char(']');
        else if (open == QLatin1Char('('))
            close = QLatin1Char(')');
        else if (open == QLatin1Char('{'))
            close = QLatin1Char('}');
        else if (open == QLatin1Char('<'))
            close = QLatin1Char('>');
        advance();
        const int start = pos_;
        while (pos_ < s_.size() && !(s_[pos_] == close && at(pos_ + 1) == QLatin1Char('\'')))
            advance();
        if (pos_ >= s_.size())
            raise(1756);
        t.kind = TokenKind::String;
        t.text = s_.mid(start, pos_ - start);
        advance();
        advance();
    }

    // The quoted identifier keeps its case, and it has no escape for a '"' inside it. An empty ""
    // raises only after both quotes have been consumed.
    void scanQuotedIdentifier(Token &t) {
        advance();
        const int start = pos_;
        while (pos_ < s_.size() && s_[pos_] != QLatin1Char('"'))
            advance();
        if (pos_ >= s_.size())
            raise(1740);
        t.kind = TokenKind::QuotedIdentifier;
        t.text = s_.mid(start, pos_ - start);
        advance();
        if (t.text.isEmpty())
            raise(1741);
    }

    const QString &s_;
    const bool wordTexts_;
    int pos_ = 0;
    int line_ = 1;
    int lineStart_ = 0;
};

} // namespace

// Each call builds a fresh Lexer over the text, and any raise propagates straight to the caller.
std::vector<Token> tokenize(const QString &text, bool wordTexts) {
    return Lexer(text, wordTexts).run();
}

} // namespace nevdb
