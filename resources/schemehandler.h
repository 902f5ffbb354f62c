#pragma once

#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

// The engine's side of the res scheme; what a request gets is decided by
// Builtin::AnswerRequest (resources/builtin.h), which needs no engine.
namespace Builtin {

// Registers the res scheme; must run before the QApplication exists.
void RegisterScheme();
// Installs the res handler on a profile (once per profile).
void InstallSchemeHandler(QWebEngineProfile *profile);

} // namespace Builtin

// Answers res requests of the web engine with the executable's built-in
// resources; the decision itself is Builtin::AnswerRequest.
class SchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    explicit SchemeHandler(QObject *parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob *job) override;
};
