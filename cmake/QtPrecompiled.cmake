# The window's source files spend most of their compile time in Qt's widget headers; parsed once
# per target into a precompiled header, a target of twenty such files builds in half the time.
# Through ccache (cmake/CompilerCache.cmake) a precompiled header is cached like any object file,
# and the files that use it hit as long as it does.
option(TARVONETH_PRECOMPILE_QT "Precompile Qt's widget headers for the window's targets" ON)

set(TARVONETH_QT_PRECOMPILED
  <QAbstractButton> <QApplication> <QFontMetricsF> <QKeyEvent> <QLabel> <QMouseEvent>
  <QPainter> <QPixmap> <QPointer> <QTimer> <QWidget>)

function(tarvoneth_precompile_qt target)
  if(TARVONETH_PRECOMPILE_QT)
    target_precompile_headers(${target} PRIVATE ${TARVONETH_QT_PRECOMPILED})
  endif()
endfunction()
