#include "ui/about_dlg.h"

#include "ui/dialog_template.h"
#include "ui/res/resource.h"
#include "ui/skin_resources.h"

#include <QPushButton>

namespace {

using dialog_template::ControlKind;

constexpr dialog_template::ControlTemplate kControls[] = {
    {ControlKind::Icon, 0, "", 11, 17, 20, 20},
    {ControlKind::Text, 0, "tarnel Version 1.0", 40, 10, 119, 8},
    {ControlKind::Text, 0, "Copies DVD-Video cells to files.", 40, 25, 119, 8},
    {ControlKind::DefPushButton, IDOK, "OK", 178, 7, 50, 14},
};

constexpr dialog_template::DialogTemplate kLayout{IDD_ABOUTBOX, "About tarnel", 235, 55, kControls};

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    dialog_template::Build(this, kLayout);
    setWindowIcon(skin_resources::AppIcon());
    connect(dialog_template::Control<QPushButton>(this, IDOK), &QPushButton::clicked, this,
            &QDialog::accept);
}
