/*
 * Turns goods names into typing sequences, stores them one per line and expands them into search
 * texts. Make() and Load() each build a fresh script, and Load() reads back what Save() wrote, so
 * one script can be made once and replayed.
 */
#include "TKeystrokeScript.h"

#include "TNameGenerator.h"

#include <QFile>

#include <stdexcept>

TKeystrokeScript TKeystrokeScript::Make(const std::vector<std::string> &names, TNameGenerator &random, int sequences)
{
    TKeystrokeScript script;
    // With no names the modulo below would divide by zero.
    if (names.empty())
        return script;
    for (int i = 0; i < sequences; ++i) {
        const std::string &name = names[std::size_t(random.Next() % names.size())];
        QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
        text.truncate(random.Between(3, 15));
        if (random.Chance(25))
            text = text.toLower();
        // The wrong letter lands from the third to the last but one character: with 4 characters
        // only index 2 qualifies, with 3 the range would be empty.
        if (text.size() >= 4 && random.Chance(20))
            text[random.Between(2, int(text.size()) - 2)] = QChar(WrongLetter);
        script.m_sequences << text;
    }
    return script;
}

TKeystrokeScript TKeystrokeScript::Load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    TKeystrokeScript script;
    const QString all = QString::fromUtf8(file.readAll());
    for (const QString &line : all.split(u'\n')) {
        // Drops the empty piece that follows the final newline.
        if (!line.isEmpty())
            script.m_sequences << line;
    }
    return script;
}

void TKeystrokeScript::Save(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    for (const QString &sequence : m_sequences)
        file.write(sequence.toUtf8() + '\n');
    // Errors of buffered writes show up here, before the destructor closes the file.
    if (!file.flush())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QStringList TKeystrokeScript::Keystrokes() const
{
    QStringList keystrokes;
    for (const QString &sequence : m_sequences) {
        // The sequence "abc" gives "a", "ab", "abc".
        for (qsizetype length = 1; length <= sequence.size(); ++length)
            keystrokes << sequence.left(length);
    }
    return keystrokes;
}
