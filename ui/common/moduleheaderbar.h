#pragma once

class QHBoxLayout;
class QWidget;

/// The blue title bar of the call and phone windows ("widgetTop"), with the
/// row its title and icons go into.
QWidget *CreateModuleHeaderBar(QWidget *parent, QHBoxLayout **row);
