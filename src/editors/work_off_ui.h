#pragma once
// Work a button starts that can wait on the network (a database connection, an HTTP
// request) runs away from the UI thread, so that the window never waits on it; what
// came of it comes back to the UI thread, where the widget that asked may be gone.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QString>

class QPushButton;

namespace mlv::editors {

// Starts `work` on a thread other than the UI thread and returns at once. The window
// hands its tabs one that starts the work on its sync threads, which it waits for
// before it goes.
using StartWork = std::function<void(std::function<void()> work)>;

// The hand-off of a tab given none: a detached thread of its own, as Get token's.
void start_own_thread(std::function<void()> work);

// What the work came to: its text, or the text of its exception.
struct WorkOutcome {
    bool succeeded = false;
    std::string text;
};

// Runs `work` through `start`; `done` gets its result on the UI thread, and only while
// `receiver` still exists. The application object carries the result back. `work`
// must not throw: it turns its own failures into its result.
template <typename Receiver, typename Work, typename Done>
void hand_back_off_ui(const StartWork& start, Receiver& receiver, Work work, Done done) {
    // Made and read on the UI thread only; the work's thread just passes it on.
    auto guard = std::make_shared<const QPointer<Receiver>>(&receiver);
    start([guard = std::move(guard), work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(QCoreApplication::instance(),
                                  [guard = std::move(guard), done = std::move(done), result = std::move(result)] {
                                      if (*guard) done(**guard, result);
                                  });
    });
}

// As hand_back_off_ui, for work that gives a text or throws; `done` gets what came of it.
template <typename Receiver>
void run_off_ui(const StartWork& start, Receiver& receiver, std::function<std::string()> work,
                std::function<void(Receiver&, const WorkOutcome&)> done) {
    hand_back_off_ui(
        start, receiver,
        [work = std::move(work)] {
            try {
                return WorkOutcome{true, work()};
            } catch (const std::exception& error) {
                return WorkOutcome{false, error.what()};
            } catch (...) {
                return WorkOutcome{false, "unknown error"};
            }
        },
        std::move(done));
}

// The text a button shows while its work runs.
inline const QString working_text = QStringLiteral("Working...");

// While `working`, the button is disabled and says "Working..."; afterwards it is
// enabled with `idle_text` again.
void show_working(QPushButton& button, bool working, const QString& idle_text);

}  // namespace mlv::editors
