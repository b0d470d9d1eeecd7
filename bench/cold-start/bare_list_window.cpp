// The reference of the cold-start benchmark: a bare Qt Widgets program showing a QListView of 10,000
// plain strings in a window of the study window's size.
#include <QApplication>
#include <QListView>
#include <QStringListModel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList rows;
    rows.reserve(10000);
    for (int i = 0; i < 10000; ++i)
        rows << QStringLiteral("Resource number %1 with a title of usual length").arg(i);
    QStringListModel model(rows);
    QListView list;
    list.setObjectName(QStringLiteral("resourceList"));
    list.setUniformItemSizes(true);
    list.setModel(&model);
    list.resize(1180, 780);
    list.show();
    return app.exec();
}
