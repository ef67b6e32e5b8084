#pragma once

#include <QString>
#include <vector>

namespace nevdb {

enum class TokenKind {
    Identifier,       // unquoted: text holds it upper-cased
    QuotedIdentifier, // "Name": text holds it as written
    String,           // 'it''s': text holds it unquoted (it's)
    Number,           // 12, 1.5, .5, 1e3
    Bind,             // :name or :1 (text holds name without ':'), ? (text empty)
    Symbol,           // ( ) , . ; + - * / || = <> != ^= < > <= >= @ := => % ..
    End,
};

struct Token {
    TokenKind kind = TokenKind::End;
    QString text;
    int line = 1;
    int column = 1;
    int offset = 0; // position in the statement text
    int length = 0;

    bool is(TokenKind k) const { return kind == k; }
    // An unquoted identifier (keyword) with this upper-case text.
    bool isWord(const char *word) const {
        return kind == TokenKind::Identifier && text == QLatin1String(word);
    }
    bool isSymbol(const char *symbol) const {
        return kind == TokenKind::Symbol && text == QLatin1String(symbol);
    }
};

// Splits a statement of the Oracle dialect into tokens. Comments (-- and /* */) are
// skipped. Errors: ORA-01756 for an unterminated string, ORA-01740 for an unterminated
// quoted identifier, ORA-00911 for a character that starts no token. Without `wordTexts`,
// unquoted identifiers carry no text (a caller that reads them where they stand saves
// upper-casing every word).
std::vector<Token> tokenize(const QString &text, bool wordTexts = true);

} // namespace nevdb
