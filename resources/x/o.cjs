/* Quorrix skin: a calm slate-and-blue look. A Qt style sheet; the window applies it at start-up
   when this file stands beside the program as x/o.cjs (x/o-dark.cjs is its dark variant, used when
   the desktop's colours are dark).
   Every rule that sets a background also sets the text colour drawn on it, and the reverse, so no
   colour of the desktop's palette ends up on a colour of the skin. */

#Form1, QDialog {
    background-color: #eef1f5;
    color: #2b3442;
}

QGroupBox {
    background-color: #eef1f5;
    border: 1px solid #c3cad5;
    border-radius: 6px;
    margin-top: 9px;
    padding-top: 4px;
    color: #2b3442;
}

QGroupBox::title {
    subcontrol-origin: margin;
    left: 10px;
    padding: 0 4px;
    color: #1f5f9e;
}

QRadioButton, QCheckBox, QLabel {
    background-color: transparent;
    color: #2b3442;
}

QCheckBox::indicator {
    width: 10px;
    height: 10px;
    border: 1px solid #7d8897;
    border-radius: 2px;
    background-color: #ffffff;
}

QCheckBox::indicator:hover {
    border-color: #3d83c9;
}

QCheckBox::indicator:checked {
    background-color: #1f66ad;
    border-color: #1f66ad;
    image: url(:/skin/tick.png);
}

QLabel#Label2 {
    color: #5b6573;
}

/* The password's strength stands on the options frame's line, as its title does. */
QLabel#Label3 {
    background-color: #eef1f5;
    color: #5b6573;
}

QRadioButton::indicator {
    width: 10px;
    height: 10px;
    border: 1px solid #7d8897;
    border-radius: 6px;
    background-color: #ffffff;
}

QRadioButton::indicator:hover {
    border-color: #3d83c9;
}

QRadioButton::indicator:checked {
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
                                      stop: 0 #1f66ad, stop: 0.45 #1f66ad, stop: 0.55 #ffffff, stop: 1 #ffffff);
    border-color: #1f66ad;
}

QPushButton {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #fdfdfe, stop: 1 #e3e8ef);
    border: 1px solid #aab4c3;
    border-radius: 5px;
    color: #1f2937;
    padding: 2px 8px;
}

QPushButton:hover {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #ffffff, stop: 1 #d6e6f7);
    border-color: #3d83c9;
}

QPushButton:pressed {
    background-color: #c8dcf2;
}

QPushButton#PushButton2 {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #2a6fb8, stop: 1 #1b5796);
    border: 1px solid #18558f;
    color: #ffffff;
}

QPushButton:focus, QPushButton#PushButton2:focus {
    border: 2px solid #f0a020;
}

QPushButton#PushButton2:hover {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #2f78c2, stop: 1 #1f66ad);
}

QLineEdit {
    background-color: #ffffff;
    color: #1f2937;
    border: 1px solid #aab4c3;
    border-radius: 4px;
    padding: 1px 4px;
    selection-background-color: #1f66ad;
    selection-color: #ffffff;
}

QLineEdit:focus {
    border-color: #3d83c9;
}

QTreeView {
    background-color: #ffffff;
    color: #1f2937;
    alternate-background-color: #f6f8fb;
    border: 1px solid #aab4c3;
    padding: 1px;
    border-radius: 4px;
    selection-background-color: #cfe2f6;
    selection-color: #102a43;
}

/* The list's frame turns blue and thick while the list has the keyboard; the padding keeps the rows
   in place. */
QTreeView:focus {
    border: 2px solid #3d83c9;
    padding: 0px;
}

QHeaderView::section {
    background-color: #e3e8ef;
    color: #2b3442;
    border: none;
    border-right: 1px solid #c3cad5;
    border-bottom: 1px solid #c3cad5;
    padding: 3px 6px;
}

QProgressBar {
    background-color: #ffffff;
    border: 1px solid #aab4c3;
    border-radius: 5px;
    color: #1f2937;
    text-align: center;
}

QProgressBar::chunk {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #a9d0f2, stop: 1 #7fb8ea);
    border-radius: 4px;
}
