#pragma once
// Answering modal dialogs in widget tests.
//
// A modal dialog blocks its caller in exec(), so a test says beforehand what
// to do with it:
//
//   qwd::test::WhenModal([](QWidget* dialog) {
//       QTest::keyClick(dialog->findChild<QWidget*>("SFN"), Qt::Key_Escape);
//   });
//   const QString answer = qwd::FileSelect(...);   // returns after the Esc
//
// `act` runs once, from the event loop, on the first modal window that
// appears after the call, as soon as it is the active window (or after about
// 200 ms if it never becomes active) (a modal window already active at the time of the
// call is passed over, so the act of one dialog may register the answer to a
// message box that dialog will open). Nested registrations are fine.
//
// Safety net: when no modal window appears within `timeoutMs`, a warning is
// printed and nothing runs; when the window is still open `timeoutMs` after
// `act`, it is closed with a warning so that a failing test ends instead of
// hanging.

#include <functional>

class QWidget;

namespace qwd::test {

void WhenModal(std::function<void(QWidget*)> act, int timeoutMs = 5000);

}  // namespace qwd::test
