import QtQml

// The developer-log category of what the screens show: the status line, dialogs and pages as
// they appear, so a person (or a script driving the real window) can follow the screen from the
// program's output. Enabled at the info level; turn it off with
// QT_LOGGING_RULES="tarvoneth.screen.info=false".
LoggingCategory {
    name: "tarvoneth.screen"
    defaultLogLevel: LoggingCategory.Info
}
