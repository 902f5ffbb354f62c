#pragma once

// Answers to the dialogs that the window's commands open through
// TMainWin::OpenDialog, given as a user would give them but without a modal
// loop: the command goes on from the dialog's finished(), as in the program.

#include "shell/mainwin.h"

#include <QDialog>

#include <functional>
#include <utility>

// Every dialog is answered as it opens: answer reads and fills it in and
// returns the result it closes with (QDialog::Accepted, QDialog::Rejected, a
// QMessageBox button).
inline void AnswerDialogs(std::function<int(QDialog *dialog)> answer)
{
    TMainWin::OpenDialog = [answer = std::move(answer)](QDialog *dialog) {
        dialog->done(answer(dialog));
    };
}

// As the program does: the dialog opens modal to its window and stays open
// until it is answered (done(), a click) or goes with its window.
inline void OpenDialogsAsTheProgramDoes()
{
    TMainWin::OpenDialog = [](QDialog *dialog) { dialog->open(); };
}
