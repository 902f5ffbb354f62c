#pragma once

#include <QWebEngineUrlSchemeHandler>

// Answers res requests of the web engine with the executable's built-in
// resources; the decision itself is Builtin::AnswerRequest.
class SchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    explicit SchemeHandler(QObject *parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob *job) override;
};
