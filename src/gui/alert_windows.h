#pragma once
// The alert windows on Qt: the distress window, the floating window and the
// pop-up, behind the interface the output logic calls.
#include <QPointer>
#include <memory>

#include "platform/alert_windows.h"

namespace selvane::app {
class Application;
}

namespace selvane::gui {

class CDistressDlg;
class CFloater;
class CPopUp;

class QtAlertWindows final : public platform::AlertWindows {
  public:
    QtAlertWindows();
    ~QtAlertWindows() override;
    QtAlertWindows(const QtAlertWindows&) = delete;
    QtAlertWindows& operator=(const QtAlertWindows&) = delete;

    // Results of the outputs' worker threads (FTP titles) are shown on the
    // Qt thread as soon as they are posted.
    static void deliverOutputsOnQtThread(app::Application& application);

    void showDistress(const std::string& message) override;
    bool distressOpen() const override;
    void openFloating(const platform::WindowFrame& frame) override;
    void closeFloating() override;
    bool floatingOpen() const override;
    platform::WindowFrame floatingFrame() const override;
    void setFloatingLines(const std::string& latest, const std::string& previous) override;
    void showPopUp(const platform::PopUp& popUp) override;
    void closePopUp() override;
    platform::ScreenSize screen() const override;

    CDistressDlg* distressWindow() const;
    CFloater* floater() const;
    CPopUp* popUp() const;

  private:
    QPointer<CDistressDlg> distress_;
    std::unique_ptr<CFloater> floater_;
    QPointer<CPopUp> popUp_;
};

}  // namespace selvane::gui
