/*
 * Reads a freedesktop desktop entry's text into a launcher and turns its command line into the
 * argument lists that run it on given files. Parsing goes line by line through the "Desktop Entry"
 * group: value escapes are undone first, then the Exec value is split by its quoting, and any text
 * that is not a whole application launcher gives none. LauncherCommands then fills the field codes
 * argument by argument, building one list for all the files or one per file.
 */
#include "shellcontrols/desktop_launcher.h"

#include <QUrl>

namespace {

// A string value's escapes: \s, \n, \t, \r and \\.
QString Unescaped(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // "a\\sb" gives "a b"; "\\$" stays "\\$" so that SplitCommand can still read it inside
        // quotes.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default:
            // Other escapes (the command line's own) are kept for its splitting.
            out += QLatin1Char('\\');
            out += next;
        }
    }
    return out;
}

// The command line's arguments: blanks part them, double quotes keep blanks, and inside quotes
// a backslash takes the next of " ` $ \ as itself. None for a quote left open.
std::optional<QStringList> SplitCommand(const QString& line)
{
    // `prog "a b" c` gives prog, "a b" and c; `""` gives one empty argument, since the quote alone
    // starts one.
    QStringList args;
    QString arg;
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < line.size() &&
                       QStringLiteral("\"`$\\").contains(line.at(i + 1))) {
                arg += line.at(++i);
            } else {
                arg += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inArg)
                args << arg;
            arg.clear();
            inArg = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inArg = true;
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArg)
        args << arg;
    return args;
}

} // namespace

std::optional<TDesktopLauncher> ParseDesktopLauncher(const QByteArray& text)
{
    // A file that is too large or holds a zero byte is no launcher.
    if (text.size() > kDesktopLauncherMaxSize || text.contains('\0'))
        return std::nullopt;
    QString type, exec, name, icon;
    bool hidden = false, inEntry = false, sawGroup = false;
    bool haveType = false, haveExec = false, haveName = false, haveIcon = false;
    for (const QByteArray& raw : text.split('\n')) {
        // Each line is trimmed, so indented keys and group headers are read as well.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')))
                return std::nullopt;
            // The launcher's own group comes first; the others (actions) are not read.
            inEntry = !sawGroup && line == QLatin1String("[Desktop Entry]");
            if (!sawGroup && !inEntry)
                return std::nullopt;
            sawGroup = true;
            continue;
        }
        if (!sawGroup)
            return std::nullopt;
        // Lines of later groups are skipped unread, so they cannot make the launcher fail.
        if (!inEntry)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // In the entry group, a line without '=' or one that starts with it makes the whole file
        // fail.
        if (eq <= 0)
            return std::nullopt;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // The first of a key counts; localised names are not read.
        if (key == QLatin1String("Type") && !std::exchange(haveType, true))
            type = value;
        else if (key == QLatin1String("Exec") && !std::exchange(haveExec, true))
            exec = Unescaped(value);
        else if (key == QLatin1String("Name") && !std::exchange(haveName, true))
            name = Unescaped(value);
        else if (key == QLatin1String("Icon") && !std::exchange(haveIcon, true))
            icon = Unescaped(value);
        else if (key == QLatin1String("Hidden"))
            hidden = hidden || value == QLatin1String("true");
    }
    if (!sawGroup || type != QLatin1String("Application") || hidden || exec.isEmpty())
        return std::nullopt;
    std::optional<QStringList> args = SplitCommand(exec);
    // The program is named outright, never by a field code.
    if (!args || args->isEmpty() || args->front().isEmpty() || args->front().contains(QLatin1Char('%')))
        return std::nullopt;
    return TDesktopLauncher{name, icon, *args};
}

std::optional<QList<QStringList>> LauncherCommands(const TDesktopLauncher& launcher,
                                                   const QList<QByteArray>& files,
                                                   const QString& launcherFile)
{
    // Checked again, because a launcher handed in need not come from ParseDesktopLauncher.
    if (launcher.Exec.isEmpty() || launcher.Exec.front().isEmpty() ||
        launcher.Exec.front().contains(QLatin1Char('%')))
        return std::nullopt;
    bool all = false, one = false;
    for (const QString& a : launcher.Exec) {
        // %F and %U count only as whole arguments; %f and %u count anywhere in an argument.
        all = all || a == QLatin1String("%F") || a == QLatin1String("%U");
        one = one || a.contains(QLatin1String("%f")) || a.contains(QLatin1String("%u"));
    }
    const auto url = [](const QByteArray& path) {
        // The local path as a percent-encoded file URL.
        return QString::fromLatin1(QUrl::fromLocalFile(QString::fromLocal8Bit(path)).toEncoded());
    };
    const auto local = [](const QByteArray& path) { return QString::fromLocal8Bit(path); };
    // One command line, with file as the one file where the command takes one.
    const auto build = [&](const QByteArray* file) {
        QStringList out;
        for (const QString& a : launcher.Exec) {
            // Each file becomes its own argument, in the order given.
            if (a == QLatin1String("%F") || a == QLatin1String("%U")) {
                for (const QByteArray& f : files)
                    out << (a == QLatin1String("%F") ? local(f) : url(f));
                continue;
            }
            // %i as a whole argument becomes the two arguments --icon and the icon, or nothing
            // without an icon; %i inside a longer argument is dropped like an unknown code.
            if (a == QLatin1String("%i")) {
                if (!launcher.Icon.isEmpty())
                    out << QStringLiteral("--icon") << launcher.Icon;
                continue;
            }
            QString filled;
            bool code = false;
            for (qsizetype i = 0; i < a.size(); ++i) {
                // A lone '%' at the end of an argument is kept.
                if (a.at(i) != QLatin1Char('%') || i + 1 == a.size()) {
                    filled += a.at(i);
                    continue;
                }
                code = true;
                switch (a.at(++i).unicode()) {
                case '%': filled += QLatin1Char('%'); break;
                case 'f':
                    if (file)
                        filled += local(*file);
                    break;
                case 'u':
                    if (file)
                        filled += url(*file);
                    break;
                case 'c': filled += launcher.Name; break;
                case 'k': filled += launcherFile; break;
                default: break; // deprecated or unknown: dropped
                }
            }
            // An argument that was only a code with nothing to give goes.
            if (!code || !filled.isEmpty())
                out << filled;
        }
        return out;
    };
    QList<QStringList> commands;
    // Exec prog --open %f with files /a and /b gives "prog --open /a" and "prog --open /b"; with
    // no files it gives no command line at all. A command holding both kinds runs once, with %f
    // and %u left empty.
    if (one && !all) {
        for (const QByteArray& f : files)
            commands << build(&f);
    } else {
        commands << build(nullptr);
    }
    return commands;
}
