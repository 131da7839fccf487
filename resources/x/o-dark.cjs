/* Quorrix skin, dark variant: the same layout as x/o.cjs in a slate-and-blue dark scheme. The window
   uses it instead of x/o.cjs when the desktop's colours are dark and x/o.cjs is the one that ships
   with the program (a skin of the user's own is applied as it is).
   Every rule that sets a background also sets the text colour drawn on it, and the reverse. */

#Form1, QDialog {
    background-color: #1f2530;
    color: #dbe2ec;
}

QGroupBox {
    background-color: #1f2530;
    border: 1px solid #3a4454;
    border-radius: 6px;
    margin-top: 9px;
    padding-top: 4px;
    color: #dbe2ec;
}

QGroupBox::title {
    subcontrol-origin: margin;
    left: 10px;
    padding: 0 4px;
    color: #7db4ea;
}

QRadioButton, QCheckBox, QLabel {
    background-color: transparent;
    color: #dbe2ec;
}

QCheckBox::indicator {
    width: 10px;
    height: 10px;
    border: 1px solid #8a97a8;
    border-radius: 2px;
    background-color: #151a22;
}

QCheckBox::indicator:hover {
    border-color: #7db4ea;
}

QCheckBox::indicator:checked {
    background-color: #2a6fb8;
    border-color: #7db4ea;
    image: url(:/skin/tick.png);
}

QLabel#Label2 {
    color: #a3afbf;
}

/* The password's strength stands on the options frame's line, as its title does. */
QLabel#Label3 {
    background-color: #1f2530;
    color: #a3afbf;
}

QRadioButton::indicator {
    width: 10px;
    height: 10px;
    border: 1px solid #8a97a8;
    border-radius: 6px;
    background-color: #151a22;
}

QRadioButton::indicator:hover {
    border-color: #7db4ea;
}

QRadioButton::indicator:checked {
    background-color: qradialgradient(cx: 0.5, cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5,
                                      stop: 0 #7db4ea, stop: 0.45 #7db4ea, stop: 0.55 #151a22, stop: 1 #151a22);
    border-color: #7db4ea;
}

QPushButton {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #364152, stop: 1 #2a3342);
    border: 1px solid #4c5870;
    border-radius: 5px;
    color: #e6ebf2;
    padding: 2px 8px;
}

QPushButton:hover {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #3c4a5e, stop: 1 #2f3d52);
    border-color: #7db4ea;
}

QPushButton:pressed {
    background-color: #23405f;
}

QPushButton#PushButton2 {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #2a6fb8, stop: 1 #1b5796);
    border: 1px solid #7db4ea;
    color: #ffffff;
}

QPushButton:focus, QPushButton#PushButton2:focus {
    border: 2px solid #f0a020;
}

QPushButton#PushButton2:hover {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #2f78c2, stop: 1 #1f66ad);
}

QLineEdit {
    background-color: #151a22;
    color: #e6ebf2;
    border: 1px solid #4c5870;
    border-radius: 4px;
    padding: 1px 4px;
    selection-background-color: #2a6fb8;
    selection-color: #ffffff;
}

QLineEdit:focus {
    border-color: #7db4ea;
}

QTreeView {
    background-color: #151a22;
    color: #dbe2ec;
    alternate-background-color: #1b212b;
    border: 1px solid #4c5870;
    padding: 1px;
    border-radius: 4px;
    selection-background-color: #24476b;
    selection-color: #eaf3fc;
}

/* The list's frame turns blue and thick while the list has the keyboard; the padding keeps the rows
   in place. */
QTreeView:focus {
    border: 2px solid #7db4ea;
    padding: 0px;
}

QHeaderView::section {
    background-color: #2a3342;
    color: #dbe2ec;
    border: none;
    border-right: 1px solid #3a4454;
    border-bottom: 1px solid #3a4454;
    padding: 3px 6px;
}

QProgressBar {
    background-color: #151a22;
    border: 1px solid #4c5870;
    border-radius: 5px;
    color: #e6ebf2;
    text-align: center;
}

QProgressBar::chunk {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 #1d4a78, stop: 1 #245f9c);
    border-radius: 4px;
}
