#include "Values.h"

#include "OraError.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace nevdb {

namespace {

// The decimal digits of |value| with 15 significant digits: "d1d2...d15" and the position
// of the decimal point counted from the first digit (1 for 1.5, 0 for .15, -1 for .015).
struct Decimal {
    bool negative = false;
    QString digits;
    int point = 0;
};

Decimal decimalOf(double value) {
    Decimal d;
    d.negative = value < 0;
    const QString e = QString::number(std::fabs(value), 'e', 14); // d.dddddddddddddde+XX
    const int at = int(e.indexOf(QLatin1Char('e')));
    d.digits = e.left(1) + e.mid(2, at - 2);
    d.point = e.mid(at + 1).toInt() + 1;
    return d;
}

double valueOf(const Decimal &d) {
    if (d.digits.isEmpty())
        return 0.0;
    const double v = QStringLiteral("0.%1e%2").arg(d.digits).arg(d.point).toDouble();
    return d.negative ? -v : v;
}

// Keeps the digits up to `places` after the point; rounds half away from zero when asked.
double cutDecimal(double value, int places, bool round) {
    if (!std::isfinite(value) || value == 0.0)
        return value;
    Decimal d = decimalOf(value);
    // A double has no digit past 400 places either way (and the sum stays an int).
    const int keep = d.point + std::clamp(places, -400, 400);
    if (keep >= d.digits.size())
        return value;
    if (keep < 0)
        return 0.0;
    const bool up = round && d.digits[keep] >= QLatin1Char('5');
    d.digits.truncate(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == QLatin1Char('9')) {
            d.digits[i] = QLatin1Char('0');
            --i;
        }
        if (i >= 0) {
            d.digits[i] = QChar(d.digits[i].unicode() + 1);
        } else {
            d.digits.prepend(QLatin1Char('1'));
            ++d.point;
        }
    }
    return valueOf(d);
}

const char *const kMonths[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                               "MAY",       "JUNE",     "JULY",     "AUGUST",
                               "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
const char *const kDays[] = {"MONDAY", "TUESDAY",  "WEDNESDAY", "THURSDAY",
                             "FRIDAY", "SATURDAY", "SUNDAY"};

// Oracle writes names in the case of the format element: MON → JAN, Mon → Jan, mon → jan.
QString inCaseOf(const QString &element, const QString &upperName) {
    if (element.size() >= 2 && element[0].isUpper() && element[1].isLower())
        return upperName.left(1) + upperName.mid(1).toLower();
    if (element[0].isLower())
        return upperName.toLower();
    return upperName;
}

// The format elements, longest first so that "MONTH" wins over "MON" and "MM".
const char *const kElements[] = {"SSSSS", "MONTH", "HH24", "HH12", "YYYY", "RRRR", "A.M.", "P.M.",
                                 "MON",   "DAY",   "DDD",  "YYY",  "FF1",  "FF2",  "FF3",  "FF4",
                                 "FF5",   "FF6",   "FF7",  "FF8",  "FF9",  "FF",   "HH",   "MI",
                                 "SS",    "MM",    "DD",   "DY",   "YY",   "RR",   "AM",   "PM",
                                 "FM",    "FX",    "IW",   "WW",   "Q",    "D",    "Y",    "X"};

struct FormatItem {
    QString element; // as written; empty for literal text
    QString literal;
};

std::vector<FormatItem> splitFormat(const QString &format) {
    std::vector<FormatItem> items;
    int i = 0;
    const int n = int(format.size());
    while (i < n) {
        const QChar c = format[i];
        if (c == QLatin1Char('"')) {
            const int end = int(format.indexOf(QLatin1Char('"'), i + 1));
            if (end < 0)
                raise(1821);
            items.push_back({QString(), format.mid(i + 1, end - i - 1)});
            i = end + 1;
            continue;
        }
        if (!c.isLetter()) {
            if (QStringLiteral("-/,.;: ").contains(c)) {
                items.push_back({QString(), QString(c)});
                ++i;
                continue;
            }
            raise(1821);
        }
        bool matched = false;
        for (const char *e : kElements) {
            const int len = int(qstrlen(e));
            if (format.mid(i, len).toUpper() == QLatin1String(e)) {
                items.push_back({format.mid(i, len), QString()});
                i += len;
                matched = true;
                break;
            }
        }
        if (!matched)
            raise(1821);
    }
    return items;
}

QString pad(int value, int width, bool fillMode) {
    return fillMode ? QString::number(value)
                    : QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

int roundedYear(int twoDigits) {
    const int current = QDate::currentDate().year();
    const int century = current / 100 * 100;
    const int currentTwo = current % 100;
    if (currentTwo < 50)
        return twoDigits < 50 ? century + twoDigits : century - 100 + twoDigits;
    return twoDigits < 50 ? century + 100 + twoDigits : century + twoDigits;
}

} // namespace

QString numberText(qint64 value) {
    return QString::number(value);
}

QString numberText(double value) {
    if (std::isnan(value))
        return QStringLiteral("Nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    const Decimal d = decimalOf(value);
    QString digits = d.digits;
    while (digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    QString text;
    if (d.point <= 0)
        text = QLatin1Char('.') + QString(-d.point, QLatin1Char('0')) + digits;
    else if (d.point >= digits.size())
        text = digits + QString(d.point - digits.size(), QLatin1Char('0'));
    else
        text = digits.left(d.point) + QLatin1Char('.') + digits.mid(d.point);
    return d.negative ? QLatin1Char('-') + text : text;
}

std::optional<double> parseNumber(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    static const QRegularExpression shape(
        QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    if (!shape.match(t).hasMatch())
        return std::nullopt;
    return t.toDouble();
}

QString dateText(const QDateTime &dt) {
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {
// The digits text[from, from + count) as a number; -1 when one is not a digit.
int digitsAt(const QString &text, int from, int count) {
    int n = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}
} // namespace

std::optional<QDateTime> parseDateText(const QString &text) {
    if (text.size() < 10)
        return std::nullopt;
    // Dates are stored as "YYYY-MM-DD HH24:MI:SS": read at once, without a format parser
    // (every date comparison and calculation in SQL comes through here).
    if (text.size() >= 19 && text[4] == u'-' && text[7] == u'-' && text[10] == u' ' &&
        text[13] == u':' && text[16] == u':') {
        const QDate d(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
        const QTime t(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2));
        if (d.isValid() && t.isValid())
            return QDateTime(d, t);
    }
    QDateTime dt = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid() && text.size() == 10)
        dt = QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

QString timestampText(const Timestamp &ts) {
    QString text = dateText(ts.at);
    if (ts.nanos > 0) {
        QString fraction = QStringLiteral("%1").arg(ts.nanos, 9, 10, QLatin1Char('0'));
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        text += QLatin1Char('.') + fraction;
    }
    return text;
}

std::optional<Timestamp> parseTimestampText(const QString &text) {
    const qsizetype dot = text.size() > 19 && text[19] == u'.' ? 19 : -1;
    if (dot < 0 && text.size() != 19 && text.size() != 10)
        return std::nullopt;
    const std::optional<QDateTime> at = parseDateText(dot < 0 ? text : text.left(19));
    if (!at)
        return std::nullopt;
    Timestamp ts{*at, 0};
    if (dot >= 0) {
        const QString fraction = text.mid(20);
        if (fraction.isEmpty() || fraction.size() > 9 ||
            digitsAt(fraction, 0, int(fraction.size())) < 0)
            return std::nullopt;
        ts.nanos = fraction.leftJustified(9, QLatin1Char('0')).toInt();
    }
    return ts;
}

Timestamp roundFraction(const Timestamp &ts, int digits) {
    if (digits >= 9 || ts.nanos == 0)
        return ts;
    int unit = 1;
    for (int i = digits; i < 9; ++i)
        unit *= 10;
    const int rounded = (ts.nanos + unit / 2) / unit * unit;
    if (rounded >= 1000000000)
        return Timestamp{ts.at.addSecs(1), 0};
    return Timestamp{ts.at, rounded};
}

QString formatDate(const QDateTime &dt, const QString &format, int nanos, int fractionDigits) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    bool fill = false;
    for (const FormatItem &item : splitFormat(format)) {
        if (item.element.isEmpty()) {
            out += item.literal;
            continue;
        }
        const QString e = item.element.toUpper();
        if (e == "FM") {
            fill = !fill;
        } else if (e == "FX") {
        } else if (e == "YYYY" || e == "RRRR") {
            out += pad(d.year(), 4, false);
        } else if (e == "YYY") {
            out += pad(d.year() % 1000, 3, fill);
        } else if (e == "YY" || e == "RR") {
            out += pad(d.year() % 100, 2, fill);
        } else if (e == "Y") {
            out += QString::number(d.year() % 10);
        } else if (e == "MM") {
            out += pad(d.month(), 2, fill);
        } else if (e == "MONTH") {
            const QString name = inCaseOf(item.element, QLatin1String(kMonths[d.month() - 1]));
            out += fill ? name : name.leftJustified(9);
        } else if (e == "MON") {
            out += inCaseOf(item.element, QString::fromLatin1(kMonths[d.month() - 1]).left(3));
        } else if (e == "DD") {
            out += pad(d.day(), 2, fill);
        } else if (e == "DDD") {
            out += pad(d.dayOfYear(), 3, fill);
        } else if (e == "D") {
            out += QString::number(d.dayOfWeek() % 7 + 1); // Sunday is 1
        } else if (e == "DAY") {
            const QString name = inCaseOf(item.element, QLatin1String(kDays[d.dayOfWeek() - 1]));
            out += fill ? name : name.leftJustified(9);
        } else if (e == "DY") {
            out += inCaseOf(item.element, QString::fromLatin1(kDays[d.dayOfWeek() - 1]).left(3));
        } else if (e == "HH24") {
            out += pad(t.hour(), 2, fill);
        } else if (e == "HH" || e == "HH12") {
            const int h = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
            out += pad(h, 2, fill);
        } else if (e == "MI") {
            out += pad(t.minute(), 2, fill);
        } else if (e == "SS") {
            out += pad(t.second(), 2, fill);
        } else if (e == "SSSSS") {
            out += pad(t.msecsSinceStartOfDay() / 1000, 5, fill);
        } else if (e.startsWith(QLatin1String("FF"))) {
            // The fraction's first digits, cut (not rounded) as Oracle cuts them.
            const int digits =
                e.size() == 2 ? std::clamp(fractionDigits, 0, 9) : e.back().digitValue();
            out += QStringLiteral("%1").arg(nanos, 9, 10, QLatin1Char('0')).left(digits);
        } else if (e == "X") {
            out += QLatin1Char('.');
        } else if (e == "AM" || e == "PM") {
            out +=
                inCaseOf(item.element, t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
        } else if (e == "A.M." || e == "P.M.") {
            out += inCaseOf(item.element,
                            t.hour() < 12 ? QStringLiteral("A.M.") : QStringLiteral("P.M."));
        } else if (e == "Q") {
            out += QString::number((d.month() - 1) / 3 + 1);
        } else if (e == "IW") {
            out += pad(d.weekNumber(), 2, fill);
        } else if (e == "WW") {
            out += pad((d.dayOfYear() - 1) / 7 + 1, 2, fill);
        }
    }
    return out;
}

// One pass over the format's elements, each reading its part of the text: long because every
// element shares the one cursor and the date's fields, which a split would pass around whole.
QDateTime parseDate(const QString &text, const QString &format, int *nanos) {
    const QDate today = QDate::currentDate();
    int year = today.year(), month = today.month(), day = 1, hour = 0, minute = 0, second = 0;
    int fraction = 0;
    bool pm = false, hasMeridian = false;
    int i = 0;
    const int n = int(text.size());
    auto skipSeparators = [&] {
        while (i < n && !text[i].isLetterOrNumber())
            ++i;
    };
    auto readNumber = [&](int maxDigits) {
        skipSeparators();
        const int start = i;
        while (i < n && i - start < maxDigits && text[i].isDigit())
            ++i;
        if (i == start)
            raise(1858);
        return text.mid(start, i - start).toInt();
    };
    auto readName = [&](const char *const *names, int count, int prefix) {
        skipSeparators();
        for (int k = 0; k < count; ++k) {
            const QString full = QLatin1String(names[k]);
            if (text.mid(i, full.size()).toUpper() == full) {
                i += int(full.size());
                return k;
            }
        }
        for (int k = 0; k < count; ++k) {
            const QString abbr = QString::fromLatin1(names[k]).left(prefix);
            if (text.mid(i, prefix).toUpper() == abbr) {
                i += prefix;
                return k;
            }
        }
        raise(1843);
    };
    for (const FormatItem &item : splitFormat(format)) {
        while (i < n && text[i].isSpace() && !item.literal.startsWith(QLatin1Char(' ')))
            ++i;
        if (i >= n)
            break; // a shorter input leaves the remaining elements at their defaults
        if (item.element.isEmpty()) {
            // Punctuation is matched loosely, as Oracle does without FX; quoted text exactly.
            if (text.mid(i, item.literal.size()).compare(item.literal, Qt::CaseInsensitive) == 0)
                i += int(item.literal.size());
            else if (item.literal.size() > 1 || item.literal[0].isLetterOrNumber())
                raise(1861);
            continue;
        }
        const QString e = item.element.toUpper();
        if (e == "FM" || e == "FX")
            continue;
        if (e == "YYYY" || e == "RRRR") {
            const int start = i;
            year = readNumber(4);
            if (e == "RRRR" && i - start <= 2)
                year = roundedYear(year);
        } else if (e == "YY") {
            year = today.year() / 100 * 100 + readNumber(2);
        } else if (e == "RR") {
            year = roundedYear(readNumber(2));
        } else if (e == "MM") {
            month = readNumber(2);
            if (month < 1 || month > 12)
                raise(1843);
        } else if (e == "MON" || e == "MONTH") {
            month = readName(kMonths, 12, 3) + 1;
        } else if (e == "DD") {
            day = readNumber(2);
        } else if (e == "DY" || e == "DAY") {
            readName(kDays, 7, 3);
        } else if (e == "DDD") {
            const int doy = readNumber(3);
            const QDate d = QDate(year, 1, 1).addDays(doy - 1);
            month = d.month();
            day = d.day();
        } else if (e == "HH24") {
            hour = readNumber(2);
            if (hour > 23)
                throw OraError(1850, QStringLiteral("hour must be between 0 and 23"));
        } else if (e == "HH" || e == "HH12") {
            hour = readNumber(2);
            if (hour < 1 || hour > 12)
                throw OraError(1849, QStringLiteral("hour must be between 1 and 12"));
        } else if (e == "MI") {
            minute = readNumber(2);
            if (minute > 59)
                throw OraError(1851, QStringLiteral("minutes must be between 0 and 59"));
        } else if (e == "SS") {
            second = readNumber(2);
            if (second > 59)
                throw OraError(1852, QStringLiteral("seconds must be between 0 and 59"));
        } else if (e == "SSSSS") {
            const int s = readNumber(5);
            hour = s / 3600;
            minute = s / 60 % 60;
            second = s % 60;
        } else if (e.startsWith(QLatin1String("FF"))) {
            // A fraction of a second only where one is kept (TO_TIMESTAMP): ORA-01821 in a date.
            if (!nanos)
                raise(1821);
            const int digits = e.size() == 2 ? 9 : e.back().digitValue();
            skipSeparators();
            const int start = i;
            while (i < n && i - start < digits && text[i].isDigit())
                ++i;
            if (i == start)
                raise(1858);
            fraction = text.mid(start, i - start).leftJustified(9, QLatin1Char('0')).toInt();
        } else if (e == "X") {
            if (i < n && text[i] == u'.')
                ++i;
        } else if (e == "AM" || e == "PM" || e == "A.M." || e == "P.M.") {
            skipSeparators();
            hasMeridian = true;
            pm = text.mid(i, 1).toUpper() == QLatin1String("P");
            i += e.size() == 2 ? 2 : 4;
        } else {
            raise(1821);
        }
    }
    while (i < n && text[i].isSpace())
        ++i;
    if (i < n)
        raise(1830);
    if (hasMeridian)
        hour = hour % 12 + (pm ? 12 : 0);
    if (month < 1 || month > 12)
        raise(1843);
    const QDate date(year, month, 1);
    if (day < 1 || day > date.daysInMonth())
        raise(1847);
    if (nanos)
        *nanos = fraction;
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

QString formatNumber(double value, const QString &format) {
    QString f = format.toUpper();
    bool fill = false;
    if (f.startsWith(QLatin1String("FM"))) {
        fill = true;
        f = f.mid(2);
    }
    bool leadingSign = false, trailingMinus = false, dollar = false;
    if (f.startsWith(QLatin1Char('S'))) {
        leadingSign = true;
        f = f.mid(1);
    }
    if (f.endsWith(QLatin1String("MI"))) {
        trailingMinus = true;
        f.chop(2);
    }
    if (f.contains(QLatin1Char('$'))) {
        dollar = true;
        f.remove(QLatin1Char('$'));
    }
    f.replace(QLatin1Char('D'), QLatin1Char('.')).replace(QLatin1Char('G'), QLatin1Char(','));
    static const QRegularExpression valid(QStringLiteral(R"(^[09,]*(\.[09]*)?$)"));
    if (!valid.match(f).hasMatch())
        raise(1722);
    const int dot = int(f.indexOf(QLatin1Char('.')));
    const QString intPart = dot < 0 ? f : f.left(dot);
    const QString fracPart = dot < 0 ? QString() : f.mid(dot + 1);
    const int decimals = int(fracPart.size());
    const double rounded = roundNumber(std::fabs(value), decimals);
    QString digits = QString::number(rounded, 'f', decimals);
    QString intDigits = digits.section(QLatin1Char('.'), 0, 0);
    const QString fracDigits = digits.section(QLatin1Char('.'), 1, 1);
    const int intSlots = int(intPart.count(QLatin1Char('9')) + intPart.count(QLatin1Char('0')));
    const int firstZero = int(intPart.indexOf(QLatin1Char('0')));
    if (intDigits == QLatin1String("0") && intSlots > 0) {
        // A zero integer part shows only where the format has a 0.
        intDigits = firstZero >= 0 ? QStringLiteral("0") : QString();
    }
    if (intDigits.size() > intSlots)
        return QString(f.size() + 2, QLatin1Char('#'));
    // Leading zeros from the first 0 of the format on.
    int zeroSlots = 0;
    if (firstZero >= 0)
        zeroSlots = int(intPart.mid(firstZero).count(QLatin1Char('9')) +
                        intPart.mid(firstZero).count(QLatin1Char('0')));
    while (intDigits.size() < zeroSlots)
        intDigits.prepend(QLatin1Char('0'));
    // Group separators where the format has them, counted from the right.
    QString grouped;
    int digitIndex = int(intDigits.size()) - 1;
    for (int k = int(intPart.size()) - 1; k >= 0 && digitIndex >= 0; --k) {
        if (intPart[k] == QLatin1Char(','))
            grouped.prepend(QLatin1Char(','));
        else
            grouped.prepend(intDigits[digitIndex--]);
    }
    while (grouped.startsWith(QLatin1Char(',')))
        grouped.remove(0, 1);
    QString body = (dollar ? QStringLiteral("$") : QString()) + grouped;
    if (dot >= 0)
        body += QLatin1Char('.') + fracDigits;
    const bool negative = value < 0 && rounded != 0.0;
    if (leadingSign)
        body.prepend(negative ? QLatin1Char('-') : QLatin1Char('+'));
    else if (trailingMinus)
        body += negative ? QLatin1Char('-') : QLatin1Char(' ');
    else if (negative)
        body.prepend(QLatin1Char('-'));
    if (fill)
        return body.trimmed();
    const int width = int(f.size()) + (dollar ? 1 : 0) + (leadingSign || trailingMinus ? 0 : 1);
    return body.rightJustified(width);
}

double roundNumber(double value, int places) {
    return cutDecimal(value, places, true);
}
double truncNumber(double value, int places) {
    return cutDecimal(value, places, false);
}

QDateTime truncDate(const QDateTime &dt, const QString &format) {
    const QString f = format.isEmpty() ? QStringLiteral("DD") : format.toUpper();
    const QDate d = dt.date();
    const QTime t = dt.time();
    if (f == "DD" || f == "DDD" || f == "J")
        return QDateTime(d, QTime(0, 0));
    if (f == "MM" || f == "MON" || f == "MONTH" || f == "RM")
        return QDateTime(QDate(d.year(), d.month(), 1), QTime(0, 0));
    if (f == "YYYY" || f == "YEAR" || f == "YYY" || f == "YY" || f == "Y" || f == "SYYYY" ||
        f == "RRRR" || f == "RR")
        return QDateTime(QDate(d.year(), 1, 1), QTime(0, 0));
    if (f == "Q")
        return QDateTime(QDate(d.year(), (d.month() - 1) / 3 * 3 + 1, 1), QTime(0, 0));
    if (f == "HH" || f == "HH12" || f == "HH24")
        return QDateTime(d, QTime(t.hour(), 0));
    if (f == "MI")
        return QDateTime(d, QTime(t.hour(), t.minute()));
    if (f == "D" || f == "DY" || f == "DAY")
        return QDateTime(d.addDays(-(d.dayOfWeek() % 7)), QTime(0, 0));
    if (f == "IW")
        return QDateTime(d.addDays(1 - d.dayOfWeek()), QTime(0, 0));
    raise(1821);
}

QDateTime roundDate(const QDateTime &dt, const QString &format) {
    const QString f = format.isEmpty() ? QStringLiteral("DD") : format.toUpper();
    const QDateTime start = truncDate(dt, f);
    const QDate d = dt.date();
    const QTime t = dt.time();
    if (f == "DD" || f == "DDD" || f == "J")
        return t.hour() >= 12 ? start.addDays(1) : start;
    if (f == "MM" || f == "MON" || f == "MONTH" || f == "RM")
        return d.day() >= 16 ? start.addMonths(1) : start;
    if (f == "YYYY" || f == "YEAR" || f == "YYY" || f == "YY" || f == "Y" || f == "SYYYY" ||
        f == "RRRR" || f == "RR")
        return d.month() >= 7 ? start.addYears(1) : start;
    if (f == "HH" || f == "HH12" || f == "HH24")
        return t.minute() >= 30 ? start.addSecs(3600) : start;
    if (f == "MI")
        return t.second() >= 30 ? start.addSecs(60) : start;
    return start;
}

// ---- intervals ----

namespace {
const QStringList &intervalFields() {
    static const QStringList order{"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
    return order;
}
} // namespace

bool isYearMonthFields(const QString &fields) {
    return intervalFields().indexOf(fields.section(QLatin1Char(':'), 0, 0)) <= 1;
}

double parseIntervalText(const QString &text, const QString &fields) {
    const QStringList s = fields.split(QLatin1Char(':'));
    const QString first = s.value(0), last = s.value(2).isEmpty() ? first : s.value(2);
    const qsizetype from = intervalFields().indexOf(first), to = intervalFields().indexOf(last);
    const bool yearMonth = from <= 1;
    if (from < 0 || to < from || (yearMonth && to > 1) || (!yearMonth && to < 2))
        raise(30089);
    // Each field of the text, with the separator before it: '-' between years and months,
    // ' ' between days and hours, ':' between hours, minutes and seconds.
    QString pattern = QStringLiteral("^\\s*([-+])?");
    for (qsizetype f = from; f <= to; ++f) {
        if (f > from)
            pattern += f == 1   ? QStringLiteral("-")
                       : f == 3 ? QStringLiteral(" +")
                                : QStringLiteral(":");
        pattern += f == 5 ? QStringLiteral("(\\d+(?:\\.\\d*)?|\\.\\d+)") : QStringLiteral("(\\d+)");
    }
    pattern += QStringLiteral("\\s*$");
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(text);
    if (!m.hasMatch())
        raise(1867);
    const int leading = s.value(1).isEmpty() ? 2 : s.value(1).toInt();
    if (leading < 0 || leading > 9)
        raise(30088);
    if (m.captured(2).section(QLatin1Char('.'), 0, 0).size() > leading)
        raise(1873);
    static const double kSecondsPer[] = {0, 0, 86400, 3600, 60, 1};
    double value = 0;
    for (qsizetype f = from; f <= to; ++f) {
        const double n = m.captured(int(f - from) + 2).toDouble();
        // Fields after the first stay within their unit, as Oracle checks them.
        if (f > from && ((f == 1 && n > 11) || (f == 3 && n > 23) || (f >= 4 && n >= 60)))
            raise(1867);
        value += yearMonth ? (f == 0 ? n * 12 : n) : n * kSecondsPer[f];
    }
    return m.captured(1) == QLatin1String("-") ? -value : value;
}

double roundIntervalSeconds(double seconds, int fractional) {
    const double scale = std::pow(10.0, std::clamp(fractional, 0, 9));
    return std::round(seconds * scale) / scale;
}

void checkIntervalPrecision(double value, bool yearMonth, int leading) {
    const double lead = yearMonth ? std::floor(std::fabs(value) / 12)
                                  : std::floor(std::fabs(roundIntervalSeconds(value, 9)) / 86400);
    if (!(lead < std::pow(10.0, std::clamp(leading, 0, 9)))) // NaN too
        raise(1873);
}

QString intervalText(double value, bool yearMonth, int leading, int fractional) {
    checkIntervalPrecision(value, yearMonth, 9); // no interval has more than nine digits there
    const QChar sign = value < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const auto field = [](qint64 n, int width) {
        return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
    };
    if (yearMonth) {
        const qint64 months = std::llround(std::fabs(value));
        return sign + field(months / 12, leading) + QLatin1Char('-') + field(months % 12, 2);
    }
    fractional = std::clamp(fractional, 0, 9);
    const double seconds = std::fabs(roundIntervalSeconds(value, fractional));
    const qint64 whole = qint64(std::floor(seconds));
    qint64 scale = 1;
    for (int i = 0; i < fractional; ++i)
        scale *= 10;
    const qint64 fraction = std::llround((seconds - double(whole)) * double(scale));
    QString text = sign + field(whole / 86400, leading) + QLatin1Char(' ') +
                   field(whole / 3600 % 24, 2) + QLatin1Char(':') + field(whole / 60 % 60, 2) +
                   QLatin1Char(':') + field(whole % 60, 2);
    if (fractional > 0)
        text += QLatin1Char('.') + field(std::min(fraction, scale - 1), fractional);
    return text;
}

} // namespace nevdb
