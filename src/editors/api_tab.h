#pragma once
// The "API Configuration" tab: the list of API sync configurations, its table and the
// edit windows.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "config/json_file.h"
#include "editors/api_list.h"
#include "editors/month_choices.h"
#include "editors/work_off_ui.h"

class QFileSystemWatcher;
class QPushButton;
class QTreeWidget;

namespace mlv::editors {

class Dialogs;
class EditWindow;

class ApiTab : public QWidget {
    Q_OBJECT
public:
    // Stores the whole list; errors it throws go to standard error.
    using SaveConfigs = std::function<void(const config::Json&)>;
    // The preview text of a configuration as the form holds it; throws on failure.
    // Called away from the UI thread.
    using PreviewConfig = std::function<std::string(const config::Json&)>;

    explicit ApiTab(Dialogs& dialogs, SaveConfigs on_save = {}, QWidget* parent = nullptr, Today today = local_today);

    // Takes api_config.json's content as read (an empty object when there is none).
    void load(const config::Json& data);
    void refresh_tree();
    // Reads sync_status.json again and redraws when it changed; the tab does so by
    // itself whenever the configuration folder changes.
    void reload_status();
    // Offers "Preview" in the edit windows opened from now on. The preview runs through
    // `start`; meanwhile the button says "Working..." and the window stays usable.
    void set_preview(PreviewConfig preview, StartWork start = start_own_thread) {
        preview_ = std::move(preview);
        start_preview_ = std::move(start);
    }
    // Opens the rows a service refused of a stored configuration.
    using OpenRejectedRows = std::function<void(const config::Json&)>;
    void set_rejected_rows(OpenRejectedRows open) { open_rejected_rows_ = std::move(open); }
    // The list itself, _id keys included.
    const config::Json& export_config() const { return configs_; }

    // Gives each configuration with a returned _id what the run changed in its
    // watermarks (config::merge_last_run_filters); every other key stays, and a
    // returned _id no longer in the list is dropped. The caller saves and redraws.
    void update_last_run_filters(const std::vector<config::Json>& returned, const std::vector<config::Json>& started);

    void _save();
    std::optional<std::size_t> _find_index_by_id(const std::string& id) const;
    void add_config();
    void edit_config();
    void remove_config();
    void show_rejected_rows();
    // Opens a window for `record`, or for a new configuration when there is none.
    EditWindow* edit_window(const config::Json* record);

    QTreeWidget* table() const { return table_; }
    QPushButton* add_button() const { return add_button_; }
    QPushButton* edit_button() const { return edit_button_; }
    QPushButton* remove_button() const { return remove_button_; }
    QPushButton* save_button() const { return save_button_; }
    QPushButton* rejected_button() const { return rejected_button_; }

private:
    void _apply(EditWindow& window);
    std::optional<std::string> topmost_selected_id() const;
    void save_list();
    void show_preview(EditWindow& window);

    Dialogs& dialogs_;
    SaveConfigs on_save_;
    Today today_;
    PreviewConfig preview_;
    StartWork start_preview_;
    OpenRejectedRows open_rejected_rows_;
    config::Json configs_ = config::Json::array();
    config::Json status_ = config::Json::object();
    QFileSystemWatcher* folder_watch_;
    QTreeWidget* table_;
    QPushButton* add_button_;
    QPushButton* edit_button_;
    QPushButton* remove_button_;
    QPushButton* save_button_;
    QPushButton* rejected_button_;
};

}  // namespace mlv::editors
