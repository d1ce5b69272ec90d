/*
 * Parses "key=value;key=value" text into maps and writes it back as text. The constructor feeds
 * each pair to SetValue, which keeps the value, the key's spelling and its place under one
 * lower-case key, so the three containers must change together. Text joins them again with quotes
 * where needed, masking passwords for display. The other methods interpret single settings or
 * prepare a value for ODBC.
 */
#include "platform/db/drivers/TConnectionString.h"

#include <QRegularExpression>

namespace {

// In lower case, as m_order holds its keys; another key that carries a password must be added here
// to be masked.
const QLatin1String kPasswordKeys[] = {QLatin1String("password"), QLatin1String("pwd")};

bool IsPasswordKey(const QString &lowerKey)
{
    for (const QLatin1String &key : kPasswordKeys) {
        if (lowerKey == key)
            return true;
    }
    return false;
}

// Reads one value starting at pos (just after '='); leaves pos on the ';' that ends it or at the end.
QString ReadValue(const QString &text, qsizetype &pos)
{
    while (pos < text.size() && text.at(pos).isSpace())
        ++pos;
    if (pos < text.size() && (text.at(pos) == u'"' || text.at(pos) == u'\'')) {
        const QChar quote = text.at(pos++);
        QString value;
        while (pos < text.size()) {
            const QChar c = text.at(pos++);
            if (c != quote) {
                value += c;
            } else if (pos < text.size() && text.at(pos) == quote) {
                value += quote;     // a doubled quote stands for itself
                ++pos;
            } else {
                break;
            }
        }
        // Text between the closing quote and the ';' is dropped: "a;b" x; gives a;b. A quote that
        // is never closed takes the rest of the text.
        while (pos < text.size() && text.at(pos) != u';')
            ++pos;
        return value;
    }
    const qsizetype start = pos;
    while (pos < text.size() && text.at(pos) != u';')
        ++pos;
    return text.mid(start, pos - start).trimmed();
}

QString QuotedIfNeeded(const QString &value)
{
    // Outer blanks need quotes because ReadValue trims unquoted values. For example a"b;c is
    // written as "a""b;c", which ReadValue turns back into a"b;c.
    const bool needsQuotes = value.contains(u';') || value.contains(u'"') || value.contains(u'\'')
        || (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!needsQuotes)
        return value;
    QString doubled = value;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

} // namespace

TConnectionString::TConnectionString(const QString &text)
{
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype equals = text.indexOf(u'=', pos);
        const qsizetype semicolon = text.indexOf(u';', pos);
        // The ';' comes before the next '=': in "abc;User ID=u" the part "abc" is skipped, and
        // reading goes on at "User ID".
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            // a part without '=' carries nothing
            if (semicolon < 0)
                break;
            pos = semicolon + 1;
            continue;
        }
        const QString key = text.mid(pos, equals - pos).trimmed();
        pos = equals + 1;
        const QString value = ReadValue(text, pos);
        // For "=x" the value is still read, so pos moves on, but nothing is stored.
        if (!key.isEmpty())
            SetValue(key, value);
        ++pos;  // past the ';'
    }
}

QString TConnectionString::Value(const QString &key) const
{
    return m_values.value(key.trimmed().toLower());
}

bool TConnectionString::Contains(const QString &key) const
{
    return m_values.contains(key.trimmed().toLower());
}

void TConnectionString::SetValue(const QString &key, const QString &value)
{
    const QString name = key.trimmed();
    const QString lower = name.toLower();
    // A repeated key keeps its first place but takes the last value and spelling: "A=1;B=2;a=3" is
    // written back as "a=3;B=2".
    if (!m_values.contains(lower))
        m_order.append(lower);
    m_values.insert(lower, value);
    m_keyNames.insert(lower, name);
}

bool TConnectionString::Encrypt() const
{
    // An absent key gives an empty text and an unknown word gives nothing, so both leave
    // encryption on.
    return SwitchValue(Value(QStringLiteral("Encrypt"))).value_or(true);
}

std::optional<bool> TConnectionString::SwitchValue(const QString &text)
{
    static const QLatin1String on[] = {QLatin1String("yes"), QLatin1String("true"), QLatin1String("on"), QLatin1String("1")};
    static const QLatin1String off[] = {QLatin1String("no"), QLatin1String("false"), QLatin1String("off"), QLatin1String("0")};
    const QString word = text.trimmed();
    for (const QLatin1String &value : on) {
        if (word.compare(value, Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const QLatin1String &value : off) {
        if (word.compare(value, Qt::CaseInsensitive) == 0)
            return false;
    }
    return std::nullopt;
}

QString TConnectionString::ServerHost() const
{
    const QString server = DataSource().trimmed();
    // The last comma divides host and port: "db1, 1500" gives "db1" here and "1500" in ServerPort,
    // which must split the same way.
    const qsizetype comma = server.lastIndexOf(u',');
    return comma < 0 ? server : server.left(comma).trimmed();
}

QString TConnectionString::ServerPort() const
{
    const QString server = DataSource().trimmed();
    const qsizetype comma = server.lastIndexOf(u',');
    return comma < 0 ? QString() : server.mid(comma + 1).trimmed();
}

QString TConnectionString::OdbcValue(const QString &value)
{
    static const QRegularExpression special(QStringLiteral("[;{}=]|^\\s|\\s$"));
    if (!special.match(value).hasMatch())
        return value;
    QString escaped = value;
    // A closing brace inside is doubled so that it does not end the value: a;b} becomes {a;b}}}.
    escaped.replace(u'}', QStringLiteral("}}"));
    return u'{' + escaped + u'}';
}

QString TConnectionString::ToDisplayString() const
{
    return Text(true);
}

QString TConnectionString::ToString() const
{
    return Text(false);
}

QString TConnectionString::Text(bool maskPassword) const
{
    QStringList parts;
    for (const QString &lower : m_order) {
        // An empty password is shown as "***" too, so the display text does not tell whether one
        // is set.
        const QString value = maskPassword && IsPasswordKey(lower) ? QStringLiteral("***") : m_values.value(lower);
        parts.append(m_keyNames.value(lower) + u'=' + QuotedIfNeeded(value));
    }
    return parts.join(u';');
}
