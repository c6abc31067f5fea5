/*
 * Starts work on a detached thread, which nobody can join, and switches a button between its
 * working and idle looks.
 */
#include "editors/work_off_ui.h"

#include <thread>

#include <QPushButton>

namespace mlv::editors {

void start_own_thread(std::function<void()> work) { std::thread(std::move(work)).detach(); }

void show_working(QPushButton& button, bool working, const QString& idle_text) {
    button.setEnabled(!working);
    button.setText(working ? working_text : idle_text);
}

}  // namespace mlv::editors
