#pragma once

class QWebEngineProfile;

// The one web profile of the process: off the record, created on first use,
// owned by the application object so that it outlives every page. Serves the
// built-in res pages.
QWebEngineProfile *VestalineProfile();
