#pragma once

#include "viewers/pdf/PDFPageView.h"

// The PDF viewer's page view: the page engine whose context menu is trimmed for focus time.
class StudyPDFView : public PDFPageView {
    Q_OBJECT
public:
    using PDFPageView::PDFPageView;

protected:
    void prepareContextMenu(QMenu* menu) override;
};
