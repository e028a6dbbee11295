// Blade placement, light patch, film curve and picture grade, live share, dryness, the blade
// point and the packing of a live blade: free of uniforms, shared by the bake and the frame.
// Empty so far: these functions arrive with the bake passes and the live-blade kernel.
