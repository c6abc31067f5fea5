#pragma once
// Running work on the UI thread from any thread and waiting for its result.

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace mlv::shell {

// Runs `work` on the thread that owns `context`, blocking the calling thread until it
// is done; its result or its exception reaches the caller. On that thread itself the
// work runs directly (a blocking hand-off to one's own thread would never return).
template <typename Work>
auto call_on_ui_thread(QObject* context, Work&& work) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    if (QThread::currentThread() == context->thread()) return work();
    std::exception_ptr error;
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(
            context,
            [&] {
                try {
                    work();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<Result> result;
        QMetaObject::invokeMethod(
            context,
            [&] {
                try {
                    result.emplace(work());
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
}

}  // namespace mlv::shell
