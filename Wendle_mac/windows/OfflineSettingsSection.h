#pragma once

#include "core/Observation.h"
#include "engine/EngineEnums.h"
#include "engine/ModelManager.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QLabel;
class QAbstractButton;
class QPushButton;

namespace wendle {

// The on-device model choice. The model in use (the active one, "localWhisperModel") stays in
// use while a newly chosen one (the pending one, "pendingLocalWhisperModel") is downloaded and
// prewarmed; only a pending model that is ready becomes active, and only while this section is
// shown.
class OfflineSettingsSection : public QWidget {
    Q_OBJECT

public:
    explicit OfflineSettingsSection(ModelManager &modelManager, QWidget *parent = nullptr);
    ~OfflineSettingsSection() override;

    struct FallbackStatus {
        enum class Tone {
            accent,
            green,
            orange,
            secondary
        };
        QString title;
        std::optional<QString> detail;
        Tone tone;
        QString icon;
        std::optional<LocalWhisperModel> retryModel;
        friend bool operator==(const FallbackStatus &, const FallbackStatus &) = default;
    };
    struct SelectionBadge {
        // No text: the download arrow in place of a badge.
        QString text;
        FallbackStatus::Tone tint;
        friend bool operator==(const SelectionBadge &, const SelectionBadge &) = default;
    };
    enum class RowTint {
        active,
        pending,
        none
    };

    static QString displayName(LocalWhisperModel model);
    static QString sizeLine(LocalWhisperModel model);

    // The active model (a stored value naming no model counts as base) and the pending one.
    LocalWhisperModel activeModel() const;
    std::optional<LocalWhisperModel> pendingModel() const;
    ModelManager::State stateOf(LocalWhisperModel model) const;

    void promotePendingIfReady();
    void select(LocalWhisperModel model);
    void startPreparing(LocalWhisperModel model);
    void abandonPending(LocalWhisperModel keep);
    void retry(LocalWhisperModel model);

    FallbackStatus status() const;
    SelectionBadge badge(LocalWhisperModel model) const;
    RowTint rowTint(LocalWhisperModel model) const;
    // The whole percentage of a download from 1 % on; the fallback below that and otherwise.
    static QString progressText(const ModelManager::State &state, const QString &fallback);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // The rows' tints and the status icon are drawn in colours taken from the palette.
    void changeEvent(QEvent *event) override;

private:
    void redraw();
    void followModels();
    void modelsChanged();
    std::vector<ModelManager::State> effectiveStates() const;

    ModelManager &modelManager_;
    bool shown_ = false;
    std::vector<ModelManager::State> seenStates_;
    QString seenPending_;
    std::array<QAbstractButton *, 3> rows_{};
    std::array<QLabel *, 3> badges_{};
    QLabel *statusIcon_ = nullptr;
    QLabel *statusTitle_ = nullptr;
    QLabel *statusDetail_ = nullptr;
    QPushButton *retryButton_ = nullptr;
    std::optional<LocalWhisperModel> shownRetryModel_;
};

} // namespace wendle
