#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class TNameGenerator;

// What a user types into a search box: typing sequences over real names, 3 to 15 characters
// each, some in lower case, some with a wrong letter part way (from there nothing matches).
// Each sequence is one line of a UTF-8 file; each of its characters is one keystroke, and the
// search after a keystroke gets the whole text typed so far.
class TKeystrokeScript
{
public:
    // The letter put in place of a right one; no generated name holds it.
    static constexpr char16_t WrongLetter = u'ъ';

    static TKeystrokeScript Make(const std::vector<std::string> &names, TNameGenerator &random, int sequences);
    static TKeystrokeScript Load(const QString &path);   // throws std::runtime_error
    void Save(const QString &path) const;                // throws std::runtime_error

    const QStringList &Sequences() const { return m_sequences; }
    // The search texts, keystroke by keystroke, sequence after sequence.
    QStringList Keystrokes() const;

private:
    QStringList m_sequences;
};
