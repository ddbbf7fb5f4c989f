#include "support/chosen_folder.h"

#include "ui/folder_chooser.h"

ChosenFolder::ChosenFolder(const QString& answer) {
    folder_chooser::SetChooser([this, answer](QWidget*, const QString& t, const QString& start) {
        title = t;
        startDir = start;
        return answer;
    });
}

ChosenFolder::~ChosenFolder() {
    folder_chooser::SetChooser({});
}
