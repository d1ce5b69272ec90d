#pragma once

class QString;
class QTextStream;

// What an administrator runs after setting a till up, and what a monitoring script calls: opens
// the connection of the settings and every dataset of the data module the way the program's
// start does, without a window.
class TConnectionCheck
{
public:
    // Prints to out where the settings come from, what it connected to (provider, server or
    // file, database, user; never the password) and each table's row count; prints to err each
    // error text exactly as its error box would show it, a blank line between two. Needs the
    // application object (a QCoreApplication is enough) and no TApplication living.
    // True only when every dataset opened and nothing was reported.
    static bool Run(QTextStream &out, QTextStream &err);
    // The same on settings not written yet: the file that holds them, which is not named.
    static bool RunOnNewSettings(QTextStream &out, QTextStream &err, const QString &settingsFile);

private:
    static bool RunOn(QTextStream &out, QTextStream &err, const QString &newSettingsFile);
};
