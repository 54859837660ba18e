#include "gui/image.h"

#include <cstdio>

#include "core/services.h"
#include "gui/window.h"

namespace {

// An empty 32-bit surface of the picture's size in the widget colour;
// null (reported) when SDL cannot make one.
SDL_Surface* ColouredCopy(const SDL_Surface* picture, SDL_Color colour)
{
    SDL_Surface* copy = SDL_CreateRGBSurface(SDL_SWSURFACE, picture->w, picture->h, 32,
                                             0x00FF0000, 0x0000FF00, 0x000000FF, 0);
    if (!copy) {
        std::fprintf(stderr, "Unable to create SDL Surface for XPM data: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_FillRect(copy, nullptr, SDL_MapRGB(copy->format, colour.r, colour.g, colour.b));
    return copy;
}

// The picture turned by 180 degrees, pixel by pixel, its key pixels left in
// the widget colour.
SDL_Surface* RotatedCopy(SDL_Surface* picture, SDL_Color colour, Uint32 key_pixel)
{
    SDL_Surface* rotated = ColouredCopy(picture, colour);
    if (!rotated)
        return nullptr;
    const bool lock_picture = SDL_MUSTLOCK(picture) && SDL_LockSurface(picture) == 0;
    const bool lock_rotated = SDL_MUSTLOCK(rotated) && SDL_LockSurface(rotated) == 0;
    const int w = picture->w, h = picture->h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Uint32 pixel = EG_Draw_GetPixel(picture, w - 1 - x, h - 1 - y);
            if (pixel == key_pixel)
                continue;
            Uint8 r, g, b;
            SDL_GetRGB(pixel, picture->format, &r, &g, &b);
            EG_Draw_PutPixel(rotated, x, y, SDL_MapRGB(rotated->format, r, g, b));
        }
    }
    if (lock_rotated)
        SDL_UnlockSurface(rotated);
    if (lock_picture)
        SDL_UnlockSurface(picture);
    return rotated;
}

// A picture onto the target at (x0, y0), clipped to the target. SDL's blit
// onto a palette screen first cuts every colour down to 3-3-2 bits and only
// then looks the palette up, which draws the toolkit's grey (127, 127, 127)
// as (101, 101, 101) of ours, so the key pixels would not match the area
// around them; there each pixel is given its own entry of the palette.
void DrawPicture(SDL_Surface* picture, SDL_Surface* target, int x0, int y0)
{
    if (!target->format->palette) {
        SDL_Rect where = EG_MakeRect(x0, y0, picture->w, picture->h);
        SDL_BlitSurface(picture, nullptr, target, &where);
        return;
    }
    const bool lock_picture = SDL_MUSTLOCK(picture) && SDL_LockSurface(picture) == 0;
    const bool lock_target = SDL_MUSTLOCK(target) && SDL_LockSurface(target) == 0;
    // Pictures come in runs of one colour: the palette is searched once a run.
    Uint32 last_pixel = 0, last_value = 0;
    bool have_last = false;
    for (int y = 0; y < picture->h; ++y) {
        const int ty = y0 + y;
        if (ty < 0 || ty >= target->h)
            continue;
        for (int x = 0; x < picture->w; ++x) {
            const int tx = x0 + x;
            if (tx < 0 || tx >= target->w)
                continue;
            const Uint32 pixel = EG_Draw_GetPixel(picture, x, y);
            if (!have_last || pixel != last_pixel) {
                Uint8 r, g, b;
                SDL_GetRGB(pixel, picture->format, &r, &g, &b);
                last_pixel = pixel;
                last_value = SDL_MapRGB(target->format, r, g, b);
                have_last = true;
            }
            EG_Draw_PutPixel(target, tx, ty, last_value);
        }
    }
    if (lock_target)
        SDL_UnlockSurface(target);
    if (lock_picture)
        SDL_UnlockSurface(picture);
}

EG_BOOL PaintImage(EG_Widget* widget, SDL_Rect)
{
    EG_PaintContext paint;
    const EG_Image* image = EG_Widget_PaintPayload<const EG_Image>(widget, &paint);
    if (!image)
        return EG_TRUE;
    auto& [area, colour, surface] = paint;
    EG_Draw_Box(surface, &area, &colour);

    // The picture is not mirrored by the drawing layer: when flipped, the
    // turned copy goes where the area lands on the turned screen.
    SDL_Surface* picture;
    int x, y;
    if (!EG_Graphics_IsFlipped()) {
        picture = image->normal_ptr;
        if (!picture)
            return EG_TRUE;
        x = area.x + (area.w - picture->w) / 2;
        y = area.y + (area.h - picture->h) / 2;
    } else {
        picture = image->rotated_ptr;
        if (!picture)
            return EG_TRUE;
        x = surface->w + (area.w - picture->w) / 2 - area.x - area.w;
        y = surface->h + (area.h - picture->h) / 2 - area.y - area.h;
    }
    DrawPicture(picture, surface, x, y);
    Host->UpdateDisplay();
    return EG_TRUE;
}

void DestroyImage(EG_Widget* widget)
{
    if (!widget) {
        EG_Say(EG_LOG_ERROR, "%sTried to Destroy EG_Image with widget_ptr=NULL");
        return;
    }
    EG_Image* image = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_IMAGE, EG_Image);
    if (!image)
        return;
    if (image->normal_ptr)
        SDL_FreeSurface(image->normal_ptr);
    if (image->rotated_ptr)
        SDL_FreeSurface(image->rotated_ptr);
    image->normal_ptr = nullptr;
    image->rotated_ptr = nullptr;
    EG_SharedCallback_Destroy(widget);
}

}  // namespace

EG_Widget* EG_Image_Create(const char* name_ptr, SDL_Color colour, int value,
                           SDL_Surface* picture, SDL_Rect area, Uint32 key)
{
    static const EG_WidgetKind Kind = {
        EG_TYPE_IMAGE, "EG_Image", sizeof(EG_Image), PaintImage, EG_SharedCallback_Event,
        EG_SharedCallback_Visible, EG_SharedCallback_RefuseEnabled,
        EG_SharedCallback_RefuseGotFocus, EG_SharedCallback_AcceptLostFocus,
        EG_SharedCallback_Stopped, EG_SharedCallback_AcceptAttached, DestroyImage, EG_FALSE,
    };
    EG_Widget* widget =
        EG_Widget_CreateKind(name_ptr, Kind, area, colour, EG_Where(__FILE__, __LINE__));
    if (!widget)
        return nullptr;
    EG_Image* image = static_cast<EG_Image*>(EG_Widget_GetPayload(widget));
    image->value = value;
    image->normal_ptr = nullptr;
    image->rotated_ptr = nullptr;
    if (!picture)
        return widget;

    const Uint32 key_pixel =
        SDL_MapRGB(picture->format, key & 0xFF, (key >> 8) & 0xFF, (key >> 16) & 0xFF);
    SDL_SetColorKey(picture, SDL_SRCCOLORKEY, key_pixel);
    image->normal_ptr = ColouredCopy(picture, colour);
    if (image->normal_ptr)
        SDL_BlitSurface(picture, nullptr, image->normal_ptr, nullptr);
    image->rotated_ptr = RotatedCopy(picture, colour, key_pixel);
    return widget;
}

EG_BOOL EG_Image_SetValue(EG_Widget* widget, int value)
{
    EG_Image* image = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_IMAGE, EG_Image);
    if (!image)
        return EG_FALSE;
    image->value = value;
    EG_Widget_Repaint(widget);
    return EG_TRUE;
}

int EG_Image_GetValue(EG_Widget* widget)
{
    EG_Image* image = EG_WIDGET_KIND_PAYLOAD(widget, EG_TYPE_IMAGE, EG_Image);
    return image ? image->value : EG_FALSE;
}
