/*
 * Puts a handler in front of Qt's earlier one: a fatal message goes to the earlier handler, the
 * others to the debug sink.
 */
#include "platform/qt/QtMessageLog.h"

#include "platform/DebugSink.h"
#include "platform/qt/QtText.h"

#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler& previousHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

void toDebugLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        if (QtMessageHandler previous = previousHandler()) previous(type, context, message);
        return;
    }
    QString line = message;
    line += u"\r\n";
    DebugSink::Write(ToU16String(line));
}

} // namespace

void RouteQtMessagesToDebugLog() {
    QtMessageHandler previous = qInstallMessageHandler(toDebugLog);
    // A second call gets toDebugLog itself back; storing that would make a fatal message call it
    // without end.
    if (previous != toDebugLog) previousHandler() = previous;
}
