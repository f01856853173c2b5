/*
 * Turns the arguments into a plain result that the caller acts on, and builds the texts for starts
 * that end early. Nothing here prints or exits. Qt's own options are declared to the parser next
 * to the client's, so that they are accepted and their values are not mistaken for a server name.
 * A parse error returns at once, with the server, platform and display left empty.
 */
#include "client/startup/commandline.h"

#include <QCommandLineParser>

namespace parvane {

namespace {

const QString Program = QStringLiteral("parvane");

// QGuiApplication's and QApplication's own options: those that take a value, then the rest.
const QStringList QtValueOptions{
    QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
    QStringLiteral("qwindowtitle"),    QStringLiteral("display"),
    QStringLiteral("session"),         QStringLiteral("style"),
    QStringLiteral("stylesheet"),      QStringLiteral("qmljsdebugger"),
};
// These are declared without a value name, so the word after one stays a positional argument:
// "-reverse host" still yields the server "host".
const QStringList QtFlagOptions{QStringLiteral("reverse"), QStringLiteral("widgetcount")};

// The result has no line break at its end, unlike the help, version and no-display texts, so
// whoever prints it has to add one.
QString refusal(const QString& what) {
    return Program + QStringLiteral(": ") + what + QStringLiteral(". Справка: ") + Program +
           QStringLiteral(" --help");
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Single-dash words are whole options, as Qt reads them: "-platform", not "-p -l ...".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    // Declaring the value is what makes "-platform xcb host" give the platform "xcb" and the
    // server "host". An option that takes a value but is missing from the list would be refused as
    // unknown.
    for (const QString& name : QtValueOptions)
        parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("value")));
    for (const QString& name : QtFlagOptions)
        parser.addOption(QCommandLineOption(name));

    CommandLine result;
    // parse() only reports failure, where process() would print and end the program itself. It
    // skips the first argument as the program's name, so the list must include it.
    if (!parser.parse(arguments)) {
        result.action = CommandLine::Action::Refuse;
        const QStringList unknown = parser.unknownOptionNames();
        // No unknown name means another kind of error, such as "-platform" at the very end without
        // its value, and then Qt's own text is used. Otherwise only the first unknown name is
        // shown, its dashes chosen by length and not as typed: "-foo" is reported as «--foo», "-x"
        // as «-x».
        result.error = unknown.isEmpty()
                           ? refusal(parser.errorText())
                           : refusal(QStringLiteral("неизвестный параметр «") +
                                     QString::fromLatin1(unknown.first().size() > 1 ? "--" : "-") +
                                     unknown.first() + QStringLiteral("»"));
        return result;
    }
    // Help wins when both options are given. The arguments below are filled in for these actions
    // too.
    if (parser.isSet(help))
        result.action = CommandLine::Action::ShowHelp;
    else if (parser.isSet(version))
        result.action = CommandLine::Action::ShowVersion;
    result.serverArguments = parser.positionalArguments();
    // value() gives an empty string for an option that was not given, and the last value for one
    // given several times.
    result.platform = parser.value(QStringLiteral("platform"));
    result.display = parser.value(QStringLiteral("display"));
    return result;
}

QString commandLineHelp() {
    return QStringLiteral("Использование: parvane [ПАРАМЕТР] [СЕРВЕР]\n"
                          "Клиент офисного мессенджера Parvane.\n"
                          "\n"
                          "  СЕРВЕР         имя или адрес сервера; запоминается для следующих "
                          "запусков\n"
                          "  -h, --help     показать эту справку и выйти\n"
                          "  -v, --version  показать версию и выйти\n"
                          "\n"
                          "Параметры Qt (-platform, -display и другие) передаются Qt.\n");
}

// PARVANE_VERSION must be defined by the build as a string literal, since QStringLiteral needs one
// at compile time.
QString commandLineVersion() {
    return Program + QStringLiteral(" ") + QStringLiteral(PARVANE_VERSION) + u'\n';
}

QString noDisplayError() {
    return Program + QStringLiteral(": нет графического сеанса (не заданы DISPLAY и "
                                    "WAYLAND_DISPLAY): клиенту нужен рабочий стол\n");
}

} // namespace parvane
