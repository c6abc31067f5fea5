#pragma once
// A window holding one ConfigEditor with "✅ Apply & Close" and "Cancel". Not modal:
// any number can be open beside the main window.

#include <optional>
#include <string>

#include <QWidget>

#include "config/json_file.h"
#include "editors/month_choices.h"

class QHBoxLayout;
class QPushButton;

namespace mlv::editors {

class ConfigEditor;
class Dialogs;

class EditWindow : public QWidget {
    Q_OBJECT
public:
    // `id` is the _id of the configuration being edited; none for a new one.
    EditWindow(Dialogs& dialogs, const Today& today, std::optional<std::string> id, const config::Json& record,
               QWidget* owner);

    ConfigEditor& editor() const { return *editor_; }
    const std::optional<std::string>& config_id() const { return id_; }
    // The run's values as the form showed them when it opened: an Apply writes only
    // those the administrator changed.
    const config::Json& shown_run_values() const { return shown_run_values_; }
    QPushButton* apply_button() const { return apply_button_; }
    QPushButton* cancel_button() const { return cancel_button_; }
    QPushButton* preview_button() const { return preview_button_; }

    // Adds "🔍 Preview" beside Cancel.
    void offer_preview();
    // While a preview runs the button is disabled and says "Working...".
    void show_preview_working(bool working);

signals:
    void apply_requested(mlv::editors::EditWindow* window);
    void preview_requested(mlv::editors::EditWindow* window);

private:
    std::optional<std::string> id_;
    config::Json shown_run_values_;
    ConfigEditor* editor_;
    QPushButton* apply_button_;
    QPushButton* cancel_button_;
    QPushButton* preview_button_ = nullptr;
    QHBoxLayout* buttons_;
};

}  // namespace mlv::editors
