#pragma once

#include "status/MenuBarController.h"
#include "support/CloudReadyEngineFixture.h"
#include "support/FakeTrayPresence.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <gtest/gtest.h>

namespace wendle::test {

// The tray following the cloud-ready engine, in virtual time.
class MenuBarFixture : public CloudReadyEngineFixture {
protected:
    void SetUp() override
    {
        CloudReadyEngineFixture::SetUp();
        // What a panel shows as the item's name.
        QCoreApplication::setApplicationName(QStringLiteral("Wendle"));
        controller = std::make_unique<MenuBarController>();
    }

    void TearDown() override
    {
        controller.reset();
        CloudReadyEngineFixture::TearDown();
    }

    QAction *item(const QString &name) const
    {
        QAction *action = controller->menu().findChild<QAction *>(name);
        EXPECT_NE(action, nullptr) << qPrintable(name);
        return action;
    }

    // Opens the menu as our popup and a StatusNotifier host both do: about to show, then shown.
    void openMenu() { Q_EMIT controller->menu().aboutToShow(); }
    void closeMenu() { Q_EMIT controller->menu().aboutToHide(); }

    QColor dotColour() const
    {
        const QImage dot = item(QStringLiteral("status"))->icon().pixmap(QSize(10, 10)).toImage();
        return dot.pixelColor(dot.width() / 2, dot.height() / 2);
    }

    // Lets the observation's queued task run.
    // Until the keyring calls made so far have answered and the events they queued have run.
    void settle() { settleKeyring(); }

    void startRecording()
    {
        test::await(manager->startRecording());
        settle();
    }

    // Records, then has the cloud fail: the error is stored and the recording kept.
    void failTranscription()
    {
        startRecording();
        cloud.failWith(GenericError(QStringLiteral("The service is down")));
        clock.advance(std::chrono::milliseconds(300));
        EXPECT_ANY_THROW(test::await(manager->stopAndTranscribe()));
        settle();
        cloud.failure = nullptr;
    }

    // Records, then has the cloud take its time: the engine stays transcribing until the test
    // moves the clock on.
    void startTranscribing(std::chrono::milliseconds takes = std::chrono::seconds(10))
    {
        startRecording();
        cloud.delay = takes;
        clock.advance(std::chrono::milliseconds(300));
        spawnTask([this](CancellationToken) -> QCoro::Task<void> {
            // Named (GCC 12, see Task.h).
            auto stopping = manager->stopAndTranscribe();
            (void)co_await std::move(stopping);
        });
        settle();
    }

    // A desktop with a tray: the icon is made at once, and Qt picks the path it takes.
    FakeTrayPresence tray{true, true};
    std::unique_ptr<MenuBarController> controller;
};

} // namespace wendle::test
