#pragma once
// Helpers through which controls, spots, screens and the game put images on
// a drawing context: with an alpha, a scale, a rotation, a stretched
// rectangle, four free corners or a 4 x 4 transform; and the small numeric
// and path functions their callers share.
//
// Every drawing helper draws nothing for a null image or context, a
// non-positive or undefined alpha, scale or size, or an empty clip.
// draw_image_alpha, draw_image_scaled and draw_image_rotated blit through the
// destination image themselves and so add the context's translation to the
// position, taken to the nearest pixel with floor(x + 0.5); the others leave
// the translation to the context's own drawing.
#include <memory>
#include <string>

#include "framework/base/Color.h"
#include "halvo/math/Dimensions2.h"
#include "halvo/math/Point2.h"
#include "halvo/math/Vector2.h"

namespace Kovra {
class Graphics;
class Image;
class MemoryImage;
struct Rect;
}  // namespace Kovra

namespace halvo::mobrin {

class BasicScreen;
class Matrix4;

using PointF = math::Point2<float>;

// draw_image_alpha with alpha 1 in the normal draw mode.
void draw_image(Kovra::Image* image, Kovra::Graphics* g, int x, int y);

// The image at (x, y), cut to the destination and the clip rectangle, tinted
// white with the alpha (above 1 counts as 1). Draw modes are those of
// Kovra::Graphics::SetDrawMode (0 normal, 1 additive, 2 multiply).
void draw_image_alpha(Kovra::Image* image, Kovra::Graphics* g, float x, float y, float alpha,
                      int draw_mode);

// The whole image stretched into the rectangle by the context's own drawing.
void draw_image_stretched(Kovra::Image* image, Kovra::Graphics* g, int x, int y, int width,
                          int height);

// The image scaled about its top-left corner, its size taken to the nearest
// pixel; a scale of exactly 1 draws as draw_image_alpha.
void draw_image_scaled(Kovra::Image* image, Kovra::Graphics* g, float x, float y, float alpha,
                       float scale, int draw_mode);

// The image at (x, y) turned by the angle (radians) about its centre.
void draw_image_rotated(Kovra::Image* image, Kovra::Graphics* g, float x, float y, float alpha,
                        double angle, int draw_mode);

// The whole image mapped onto four corners (top-left, top-right,
// bottom-right, bottom-left) as two textured triangles, every vertex with the
// colour. Its channels are limited to 0..255 before packing, so none spills
// into its neighbour; an alpha of 0 draws nothing.
void draw_image_quad(Kovra::Image* image, Kovra::Graphics* g, const PointF& top_left,
                     const PointF& top_right, const PointF& bottom_right, const PointF& bottom_left,
                     const Kovra::Color& color, int draw_mode);

// draw_image_quad in white with the alpha times 255 to the nearest int.
void draw_image_quad_alpha(Kovra::Image* image, Kovra::Graphics* g, const PointF& top_left,
                           const PointF& top_right, const PointF& bottom_right,
                           const PointF& bottom_left, float alpha, int draw_mode);

// The source rectangle of the image (in its pixels) as two textured
// triangles whose corners (0, 0) .. (width, height) go through the matrix as
// row vectors (x, y, 0, 1); the result, less half a pixel, is where they land.
void draw_image_transformed(Kovra::Graphics* g, Kovra::Image* image, const Kovra::Rect& source,
                            const Matrix4& matrix);

// Scales `size` to fit `target` keeping its aspect, each side to the nearest
// pixel, and gives the offset that centres it. A size without area has no
// aspect to keep: it stays as it is and is only centred.
void fit_centered(const math::Dimensions2<int>& target, math::Dimensions2<int>& size,
                  math::Vector2<int>& offset);

// White with the alpha held within 0..1, times 255 to the nearest int.
Kovra::Color white_with_alpha(float alpha);

// a when b is not above a; otherwise one of 101 evenly spaced values from a
// to b (both included), drawn from the shared generator behind rand().
float random_between(float a, float b);

// Path parts, split at the last "/" or backslash and at the last dot of the
// file name: the folder with its final separator (empty when there is none),
// the file name, and the file name without its extension.
std::string folder_of(const std::string& path);
std::string file_name_of(const std::string& path);
std::string file_stem_of(const std::string& path);

// Copies what the screen shows into `target`, which must have the
// application's width and height (otherwise a runtime error, with nothing
// written). Reads the display's draw surface under the display lock, so the
// cursor thread and a present cannot touch it meanwhile; without such a
// surface the widgets are drawn instead.
void capture_screen(Kovra::MemoryImage& target);

// A new image of the application's size, cleared to 0, with every widget
// drawn into it (nothing drawn without an application or widget manager).
std::shared_ptr<Kovra::MemoryImage> create_screen_image();

// A new image of the screen's dimensions, cleared to 0, with the screen's
// root control drawn at (0, 0); the control counts as visible while it is
// drawn.
std::unique_ptr<Kovra::MemoryImage> create_screen_image(BasicScreen& screen);

// The smaller of the two; the first on a tie.
inline float min_float(float a, float b) { return b < a ? b : a; }

}  // namespace halvo::mobrin
