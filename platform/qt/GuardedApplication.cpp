#include "platform/qt/GuardedApplication.h"

#include <new>

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

GuardedApplication::~GuardedApplication() = default;

GuardedApplication* GuardedApplication::Instance() {
    return dynamic_cast<GuardedApplication*>(QCoreApplication::instance());
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        // A message over a paint would only paint again under it.
        if (m_outOfMemory && !m_telling && event->type() != QEvent::Paint) {
            m_telling = true;
            try {
                m_outOfMemory();
            } catch (const std::bad_alloc&) {
                // Too short even to say so: the event still ends here.
            }
            m_telling = false;
        }
        return true;
    }
}
