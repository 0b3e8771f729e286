#pragma once
// Printing a view on one page through Qt Print Support: the page takes the document's
// paper, the drawing prints at real size or fitted (the frame's fit-to-page flag), and on
// raster printers with the Plot setting 0 the rasters go out in monochrome bands.
class CQvelView;
class CQvelDoc;
class QPrinter;

// Sets the printer's page to the document's paper and orientation, without margins.
void SetupPrinterForDocument(QPrinter* printer, const CQvelDoc* doc);
// Prints the view's drawing as one page on the printer (a PDF file or a real printer).
bool PrintView(CQvelView* view, QPrinter* printer);
